// Hosts may hand the same memory to several channels: however the inputs lie
// over the outputs and each other, the audio is what separate buffers holding
// the same input give, in blocks longer than announced too, and the audio
// thread still allocates nothing.

#include <gtest/gtest.h>

#include <memory>

#include "audio_thread_guard.h"
#include "clap_test_host.h"
#include "shared_buffers.h"

namespace {

using clap_test::host_id_for;
using clap_test::InputEvents;
using clap_test::Instance;
using clap_test::OutputEvents;

// A block's changes: one in its first piece, one in the second of a long block.
struct Changes {
    explicit Changes(uint32_t frames) {
        if (frames > 300) in.value(300, host_id_for("gain"), 4.0);
        if (frames > 4500) in.value(4500, host_id_for("sidechain"), 0.5);
    }
    InputEvents in;
    OutputEvents out;
};

// Adding the sidechain to the main channels.
std::unique_ptr<Instance> make() {
    auto p = std::make_unique<Instance>();
    p->run(shared_buffers::kRate);
    InputEvents setup;
    setup.value(0, host_id_for("sidechain"), 0.7).value(0, host_id_for("gain"), -6.0);
    OutputEvents out;
    p->params->flush(p->plugin, setup.list(), out.list());
    return p;
}

void run(Instance& p, const shared_buffers::Channels& ch, uint32_t frames, const std::unique_ptr<Changes>& changes) {
    clap_audio_buffer inputs[2] = {{const_cast<float**>(ch.main_in.data()), nullptr, 2, 0, 0},
                                   {const_cast<float**>(ch.sidechain.data()), nullptr, 2, 0, 0}};
    clap_audio_buffer outputs[1] = {{const_cast<float**>(ch.main_out.data()), nullptr, 2, 0, 0}};
    clap_process process{};
    process.steady_time = -1;
    process.frames_count = frames;
    process.audio_inputs = inputs;
    process.audio_outputs = outputs;
    process.audio_inputs_count = 2;
    process.audio_outputs_count = 1;
    process.in_events = changes->in.list();
    process.out_events = changes->out.list();
    EXPECT_EQ(p.plugin->process(p.plugin, &process), CLAP_PROCESS_CONTINUE);
}

TEST(ClapSharedBuffers, EveryPlacementPlaysAsSeparateBuffers) {
    shared_buffers::expect_every_placement_plays_as_separate_buffers<test_support::AudioThreadGuard>(
        Instance::kMaxFrames, make, [](uint32_t frames) { return std::make_unique<Changes>(frames); }, run,
        [](Instance& p, const std::unique_ptr<Changes>& changes) {
            p.params->flush(p.plugin, changes->in.list(), changes->out.list());
        });
}

}  // namespace
