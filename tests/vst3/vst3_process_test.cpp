// Audio processing through IAudioProcessor::process: sample-accurate
// parameter changes, bypass, sidechain routing and the audio-thread rules.

#include <cmath>

#include "audio_thread_guard.h"
#include "vst3_test_host.h"

namespace {

using namespace vst3_test;
namespace spk = vst3::speaker;

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 512;
constexpr float kAmplitude = 0.8f;  // about -2 dBFS: far above the threshold below

void fill_sine(BusAudio& bus, float amplitude, float hz = 997.0f) {
    for (size_t c = 0; c < bus.samples.size(); ++c)
        for (size_t i = 0; i < bus.samples[c].size(); ++i)
            bus.samples[c][i] = amplitude * std::sin(6.2831853f * hz * float(i) / float(kRate) + float(c));
}

float rms(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return float(std::sqrt(sum / double(to - from)));
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
    return std::memcmp(a.data() + from, b.data() + from, (to - from) * sizeof(float)) == 0;
}

class Vst3Process : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded());
        ASSERT_TRUE(plugin.ready());
        // Deep, fast compression so processed audio is plainly not the input.
        plugin.set_plain("thresh", -48.0);
        plugin.set_plain("ratio", 20.0);
        plugin.set_plain("atk", 0.1);
    }
    void activate() { ASSERT_EQ(plugin.setup_and_activate(kRate, kBlock), kResultOk); }
    ParamID bypass_id() const { return host_id_of("bypass"); }

    Module module;
    Plugin plugin{module};
};

TEST_F(Vst3Process, MidBlockBypassSplitsTheBlockAtItsOffset) {
    activate();
    BusAudio in(2, kBlock), out(2, kBlock);
    fill_sine(in, kAmplitude);
    ParamChanges changes;
    changes.add(bypass_id(), {{256, 1.0}});
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out, nullptr, &changes), kResultOk);

    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_LT(rms(out.samples[c], 64, 256), 0.2f * rms(in.samples[c], 64, 256));  // compressed
        EXPECT_TRUE(same_bits(out.samples[c], in.samples[c], 256, kBlock));          // bypassed
    }
    EXPECT_EQ(plugin.normalized("bypass"), 1.0);
}

TEST_F(Vst3Process, AutomatedBypassPassesInputBitForBitInPlace) {
    activate();
    BusAudio bus(2, kBlock);
    fill_sine(bus, kAmplitude);
    const auto original = bus.samples;
    ParamChanges on;
    on.add(bypass_id(), {{0, 1.0}});
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &bus, &bus, nullptr, &on), kResultOk);
    EXPECT_EQ(bus.samples, original);

    // Off again from sample 100: the rest of the block is processed.
    ParamChanges off;
    off.add(bypass_id(), {{100, 0.0}});
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &bus, &bus, nullptr, &off), kResultOk);
    EXPECT_TRUE(same_bits(bus.samples[0], original[0], 0, 100));
    EXPECT_LT(rms(bus.samples[0], 200, kBlock), 0.2f * rms(original[0], 200, kBlock));
}

TEST_F(Vst3Process, PointsOfSeveralQueuesApplyInOffsetOrder) {
    activate();
    BusAudio in(2, kBlock), out(2, kBlock);
    fill_sine(in, kAmplitude);
    ParamChanges changes;
    // Bypass on for [100, 300) only, with a mix change in between on another
    // queue; the last point of each queue is the value after the block.
    changes.add(bypass_id(), {{100, 1.0}, {300, 0.0}});
    changes.add(host_id_of("mix"), {{50, 0.9}, {200, 0.5}, {kBlock + 10, 0.25}});
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out, nullptr, &changes), kResultOk);
    EXPECT_FALSE(same_bits(out.samples[0], in.samples[0], 90, 100));
    EXPECT_TRUE(same_bits(out.samples[0], in.samples[0], 100, 300));
    EXPECT_FALSE(same_bits(out.samples[0], in.samples[0], 300, 310));
    EXPECT_EQ(plugin.normalized("bypass"), 0.0);
    EXPECT_NEAR(plugin.normalized("mix"), 0.25, 1e-7);
}

TEST_F(Vst3Process, FlushWithoutSamplesAppliesChanges) {
    ParamChanges changes;
    changes.add(host_id_of("style"), {{0, 1.0}});
    changes.add(host_id_of("thresh"), {{0, 0.5}, {7, 0.25}});
    changes.add(0x7FFFFFF0u, {{0, 1.0}});  // no such parameter: ignored
    // Before activation and without any buffers.
    ASSERT_EQ(run_block(*plugin.processor, 0, nullptr, nullptr, nullptr, &changes), kResultOk);
    EXPECT_EQ(plugin.normalized("style"), 1.0);
    EXPECT_NEAR(plugin.normalized("thresh"), 0.25, 1e-7);

    activate();
    ParamChanges later;
    later.add(bypass_id(), {{0, 1.0}});
    BusAudio bus(2, 16);
    ASSERT_EQ(run_block(*plugin.processor, 0, &bus, &bus, nullptr, &later), kResultOk);
    EXPECT_EQ(plugin.normalized("bypass"), 1.0);
}

TEST_F(Vst3Process, SeparateOutputBuffersStartFromTheInput) {
    activate();
    plugin.set_plain("bypass", 1.0);
    BusAudio in(2, kBlock), out(2, kBlock);
    fill_sine(in, kAmplitude);
    for (auto& channel : out.samples) std::fill(channel.begin(), channel.end(), 7.0f);
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out), kResultOk);
    EXPECT_EQ(out.samples, in.samples);
}

TEST_F(Vst3Process, MonoLayoutProcessesItsOneChannel) {
    SpeakerArrangement mono = spk::kMono;
    ASSERT_EQ(plugin.processor->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
    activate();
    BusAudio bus(1, kBlock);
    fill_sine(bus, kAmplitude);
    const auto original = bus.samples;
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &bus, &bus), kResultOk);
    EXPECT_LT(rms(bus.samples[0], 64, kBlock), 0.2f * rms(original[0], 64, kBlock));
}

// With the sidechain bus active, an external source listens to it (silence:
// no reduction); with the bus inactive the detector falls back to the input.
TEST_F(Vst3Process, ExternalSidechainIsTheFirstAuxiliaryInputWhenActive) {
    plugin.set_plain("sc_src", 1.0);
    for (const bool bus_active : {true, false}) {
        SCOPED_TRACE(bus_active);
        ASSERT_EQ(plugin.component->activateBus(kAudio, kInput, 1, bus_active), kResultOk);
        activate();
        BusAudio in(2, kBlock), out(2, kBlock), sidechain(2, kBlock);
        fill_sine(in, kAmplitude);
        ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out, &sidechain), kResultOk);
        const float gain = rms(out.samples[0], 64, kBlock) / rms(in.samples[0], 64, kBlock);
        if (bus_active)
            EXPECT_GT(gain, 0.9f);
        else
            EXPECT_LT(gain, 0.2f);
        ASSERT_EQ(plugin.component->setActive(false), kResultOk);
    }
}

TEST_F(Vst3Process, ProcessAllocatesNothingAndTakesNoLock) {
    ASSERT_EQ(plugin.component->activateBus(kAudio, kInput, 1, true), kResultOk);
    activate();
    BusAudio in(2, kBlock), out(2, kBlock), sidechain(2, kBlock);
    fill_sine(in, kAmplitude);
    fill_sine(sidechain, 0.5f, 220.0f);
    ParamChanges changes;
    changes.add(host_id_of("thresh"), {{0, 0.1}, {128, 0.9}});
    changes.add(host_id_of("style"), {{64, 1.0}});
    changes.add(host_id_of("sc_src"), {{10, 1.0}});
    changes.add(host_id_of("mix"), {{400, 0.5}, {kBlock, 0.7}});
    changes.add(bypass_id(), {{300, 1.0}, {301, 0.0}});
    // The program change: the first block sets the last factory preset.
    ParameterInfo program{};
    ASSERT_EQ(plugin.controller->getParameterInfo(plugin.controller->getParameterCount() - 1, program), kResultOk);
    ASSERT_TRUE(program.flags & ParameterInfo::kIsProgramChange);
    changes.add(program.id, {{200, 1.0}});

    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE(block);
        test_support::AudioThreadGuard guard;
        ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out, &sidechain, &changes), kResultOk);
        ASSERT_EQ(run_block(*plugin.processor, 0, nullptr, nullptr, nullptr, &changes), kResultOk);
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.locks(), 0u);
    }
}

TEST_F(Vst3Process, RejectsSixtyFourBitBlocks) {
    activate();
    ProcessData data{};
    data.symbolicSampleSize = kSample64;
    data.numSamples = 16;
    EXPECT_NE(plugin.processor->process(data), kResultOk);
}

}  // namespace
