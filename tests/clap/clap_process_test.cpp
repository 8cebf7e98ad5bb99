// Processing through the host's process call: sample-accurate automation,
// modulation, in-place and separate buffers, flush without audio, and an
// audio path that neither allocates nor locks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio_thread_guard.h"
#include "clap_test_host.h"

namespace {

using clap_test::AudioBlock;
using clap_test::host_id_for;
using clap_test::InputEvents;
using clap_test::Instance;
using clap_test::OutputEvents;

constexpr uint32_t kFrames = 512;

bool same_bits(const std::vector<float>& a, const std::vector<float>& b, uint32_t from, uint32_t to) {
    return std::memcmp(a.data() + from, b.data() + from, sizeof(float) * (to - from)) == 0;
}

// A running instance that has already compressed one loud block.
struct Warm {
    Warm() {
        p.run();
        AudioBlock warmup(kFrames);
        warmup.fill_loud();
        p.process(warmup);
    }
    Instance p;
};

AudioBlock loud_block(bool in_place = false) {
    AudioBlock block(kFrames, 2, 2, in_place);
    block.fill_loud(kFrames);
    return block;
}

TEST(ClapProcess, MidBlockBypassIsExactInputFromItsOffsetOnly) {
    constexpr uint32_t kOffset = 200;
    Warm reference, automated;
    AudioBlock expected = loud_block(), block = loud_block();
    reference.p.process(expected);
    InputEvents events;
    events.value(kOffset, host_id_for("bypass"), 1.0);
    OutputEvents out;
    ASSERT_EQ(automated.p.process(block, events, out), CLAP_PROCESS_CONTINUE);

    for (int c = 0; c < 2; ++c) {
        // Before the change: exactly what an unautomated instance produced, and compressed.
        EXPECT_TRUE(same_bits(block.output[c], expected.output[c], 0, kOffset));
        EXPECT_FALSE(same_bits(block.output[c], block.input[c], 0, kOffset));
        EXPECT_TRUE(same_bits(block.output[c], block.input[c], kOffset, kFrames));
    }
}

TEST(ClapProcess, AutomatedBypassAtOffsetZeroCoversTheWholeBlockAndHolds) {
    Warm w;
    AudioBlock block = loud_block();
    InputEvents on;
    on.value(0, host_id_for("bypass"), 1.0);
    OutputEvents out;
    w.p.process(block, on, out);
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(same_bits(block.output[c], block.input[c], 0, kFrames));

    AudioBlock next = loud_block();
    w.p.process(next);
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(same_bits(next.output[c], next.input[c], 0, kFrames));

    InputEvents off;
    off.value(0, host_id_for("bypass"), 0.0);
    AudioBlock after = loud_block();
    w.p.process(after, off, out);
    EXPECT_FALSE(same_bits(after.output[0], after.input[0], 0, kFrames));
}

TEST(ClapProcess, EventsPastTheBlockApplyAfterItsAudio) {
    // The largest time a host can send is no "no event" mark either: it and
    // the events after it apply like any other late event.
    for (const uint32_t late : {kFrames, kFrames + 10, UINT32_MAX - 1, UINT32_MAX}) {
        Warm w;
        AudioBlock block = loud_block();
        InputEvents events;
        events.value(late, host_id_for("bypass"), 1.0);
        events.value(UINT32_MAX, host_id_for("mix"), 0.25);
        OutputEvents out;
        w.p.process(block, events, out);
        EXPECT_FALSE(same_bits(block.output[0], block.input[0], 0, kFrames)) << late;
        EXPECT_EQ(w.p.value("bypass"), 1.0) << late;
        EXPECT_NEAR(w.p.value("mix"), 0.25, 1e-6) << late;
    }
}

TEST(ClapProcess, ModulationMovesTheSignalButNotTheValueOrState) {
    Warm plain, modulated;
    const std::string fresh_state = modulated.p.save();
    AudioBlock expected = loud_block(), block = loud_block();
    plain.p.process(expected);
    InputEvents events;
    events.mod(0, host_id_for("thresh"), -0.5);  // to -42 dB: much more reduction
    OutputEvents out;
    modulated.p.process(block, events, out);

    EXPECT_FALSE(same_bits(block.output[0], expected.output[0], 0, kFrames));
    EXPECT_EQ(modulated.p.value("thresh"), 0.625);
    EXPECT_EQ(modulated.p.save(), fresh_state);
}

TEST(ClapProcess, InPlaceAndSeparateBuffersGiveTheSameOutput) {
    Warm separate, in_place;
    AudioBlock a = loud_block(false), b = loud_block(true);
    separate.p.process(a);
    in_place.p.process(b);
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(same_bits(a.output[c], b.output[c], 0, kFrames));
    EXPECT_FALSE(same_bits(a.output[0], a.input[0], 0, kFrames));
}

TEST(ClapProcess, ExternalSidechainDrivesTheDetectorOnlyInTheSidechainLayout) {
    // A silent sidechain means no reduction at all once it is the source.
    Warm w;
    InputEvents external;
    external.value(0, host_id_for("sc_src"), 1.0);
    OutputEvents out;
    AudioBlock block = loud_block();
    w.p.process(block, external, out);
    AudioBlock quiet_key = loud_block();
    w.p.process(quiet_key);
    AudioBlock internal_key = loud_block();
    Warm internal;
    internal.p.process(internal_key);
    EXPECT_FALSE(same_bits(quiet_key.output[0], internal_key.output[0], 0, kFrames));

    // Without a sidechain port in the layout, a buffer the host passes anyway is ignored.
    Instance stereo;
    ASSERT_TRUE(stereo.configs->select(stereo.plugin, 1));
    stereo.run();
    AudioBlock first = loud_block();
    first.fill_loud(0);
    stereo.process(first, external, out);
    AudioBlock ignored = loud_block();
    stereo.process(ignored);
    EXPECT_TRUE(same_bits(ignored.output[0], internal_key.output[0], 0, kFrames));
}

TEST(ClapProcess, FlushAppliesValuesWithoutAudio) {
    Instance p;
    InputEvents events;
    events.value(0, host_id_for("thresh"), 0.25).value(0, host_id_for("style"), 3.0).value(0, 999, 0.5);
    OutputEvents out;
    p.params->flush(p.plugin, events.list(), out.list());
    EXPECT_EQ(p.value("thresh"), 0.25);
    EXPECT_EQ(p.value("style"), 3.0);
    EXPECT_TRUE(out.events.empty());

    p.run();
    InputEvents more;
    more.value(0, host_id_for("mix"), 0.5);
    p.params->flush(p.plugin, more.list(), out.list());
    EXPECT_EQ(p.value("mix"), 0.5);
}

TEST(ClapProcess, ValueEventsSnapSteppedAndClampContinuous) {
    Instance p;
    InputEvents events;
    events.value(0, host_id_for("style"), 1.6)
        .value(0, host_id_for("split"), -4.0)
        .value(0, host_id_for("thresh"), 7.0)
        .value(0, host_id_for("mix"), NAN);
    OutputEvents out;
    p.params->flush(p.plugin, events.list(), out.list());
    EXPECT_EQ(p.value("style"), 2.0);
    EXPECT_EQ(p.value("split"), 0.0);
    EXPECT_EQ(p.value("thresh"), 1.0);
    EXPECT_EQ(p.value("mix"), 1.0);  // NaN ignored
}

TEST(ClapProcess, ProcessAllocatesNothingAndTakesNoLock) {
    Warm w;
    // A restore pending from the main thread re-initialises inside the next block.
    ASSERT_TRUE(w.p.load(w.p.save()));
    InputEvents events;
    events.value(0, host_id_for("thresh"), 0.3)
        .mod(64, host_id_for("ratio"), 0.2)
        .value(128, host_id_for("style"), 2.0)
        .value(200, host_id_for("hq"), 1.0)
        .value(300, host_id_for("bypass"), 1.0)
        .value(400, host_id_for("bypass"), 0.0);
    OutputEvents out;
    AudioBlock block = loud_block();
    const clap_process& proc = block.process(events.list(), out.list());
    size_t allocations = 0, locks = 0;
    clap_process_status status;
    {
        test_support::AudioThreadGuard guard;
        status = w.p.plugin->process(w.p.plugin, &proc);
        allocations = guard.allocations();
        locks = guard.locks();
    }
    EXPECT_EQ(status, CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(w.p.value("style"), 2.0);  // the events did run
}

// A host's damaged buffer list: a missing output channel leaves the block
// unplayed (its automation still lands), a missing input channel is silence.
TEST(ClapProcess, MissingChannelPointersAreSafe) {
    constexpr float kStale = 0.5f;
    Instance p;
    p.run();
    const clap_id thresh = clap_test::host_id_for("thresh");
    {
        AudioBlock block = loud_block();
        InputEvents in;
        in.value(0, thresh, 0.25);
        OutputEvents out;
        clap_process& process = block.process(in.list(), out.list());
        std::fill(block.output[0].begin(), block.output[0].end(), kStale);
        process.audio_outputs[0].data32[1] = nullptr;
        EXPECT_EQ(p.plugin->process(p.plugin, &process), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE(std::ranges::all_of(block.output[0], [](float s) { return s == kStale; })) << "nothing played";
        EXPECT_EQ(p.value("thresh"), 0.25);
    }
    {
        AudioBlock block = loud_block();
        InputEvents none;
        OutputEvents out;
        clap_process& process = block.process(none.list(), out.list());
        std::fill(block.output[1].begin(), block.output[1].end(), kStale);
        process.audio_inputs[0].data32[1] = nullptr;
        EXPECT_EQ(p.plugin->process(p.plugin, &process), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE(std::ranges::none_of(block.output[1], [](float s) { return s == kStale; })) << "stale output kept";
        EXPECT_TRUE(std::ranges::all_of(block.output[1], [](float s) { return std::isfinite(s); }));
    }
}

}  // namespace
