// Hosts may hand the same memory to several channels: however the inputs lie
// over the outputs and each other, the audio is what separate buffers holding
// the same input give, in blocks longer than announced too, and the audio
// thread still allocates nothing.

#include <memory>

#include "audio_thread_guard.h"
#include "shared_buffers.h"
#include "vst3_test_host.h"

namespace {

using namespace vst3_test;

constexpr int32 kAnnouncedMaxFrames = 1024;

// A block's changes: one in its first piece, one in the second of a long block.
std::unique_ptr<ParamChanges> changes(uint32_t frames) {
    auto result = std::make_unique<ParamChanges>();
    if (frames > 300) result->add(host_id_of("gain"), {{300, 0.8}});
    if (frames > 1500) result->add(host_id_of("sidechain"), {{1500, 0.5}});
    return result;
}

struct Running {
    static Module& module() {
        static Module loaded;
        return loaded;
    }
    Plugin plugin{module()};
};

// Adding its active sidechain bus to the main channels.
std::unique_ptr<Running> make() {
    auto r = std::make_unique<Running>();
    EXPECT_TRUE(r->plugin.ready());
    r->plugin.set_plain("sidechain", 0.7);
    r->plugin.set_plain("gain", -6.0);
    EXPECT_EQ(r->plugin.component->activateBus(kAudio, kInput, 1, true), kResultOk);
    EXPECT_EQ(r->plugin.setup_and_activate(shared_buffers::kRate, kAnnouncedMaxFrames), kResultOk);
    return r;
}

void run(Running& r, const shared_buffers::Channels& ch, uint32_t frames, const std::unique_ptr<ParamChanges>& changes) {
    AudioBusBuffers inputs[2] = {{2, 0, {const_cast<float**>(ch.main_in.data())}},
                                 {2, 0, {const_cast<float**>(ch.sidechain.data())}}};
    AudioBusBuffers outputs[1] = {{2, 0, {const_cast<float**>(ch.main_out.data())}}};
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = int32(frames);
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = outputs;
    data.inputParameterChanges = changes.get();
    EXPECT_EQ(r.plugin.processor->process(data), kResultOk);
}

TEST(Vst3SharedBuffers, EveryPlacementPlaysAsSeparateBuffers) {
    shared_buffers::expect_every_placement_plays_as_separate_buffers<test_support::AudioThreadGuard>(
        kAnnouncedMaxFrames, make, changes, run, [](Running& r, const std::unique_ptr<ParamChanges>& c) {
            run(r, {}, 0, c);  // a flush: changes without audio
        });
}

}  // namespace
