// Host calls out of turn through the VST3 entry points: blocks before
// activation are refused, the audio passing unprocessed and the changes
// still applying; an active processor processes even where the host left
// setProcessing out, as many VST3 hosts do.

#include <gtest/gtest.h>

#include <cmath>

#include "vst3_test_host.h"

namespace {

using namespace vst3_test;

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 256;

class Vst3HostCalls : public ::testing::Test {
protected:
    Vst3HostCalls() {
        for (size_t c = 0; c < in.samples.size(); ++c)
            for (size_t i = 0; i < in.samples[c].size(); ++i)
                in.samples[c][i] = 0.5f * std::sin(0.03f * float(i) + float(c));
    }
    void SetUp() override {
        ASSERT_TRUE(module.loaded());
        ASSERT_TRUE(plugin.ready());
    }

    Module module;
    Plugin plugin{module};
    BusAudio in{2, kBlock}, out{2, kBlock};
};

TEST_F(Vst3HostCalls, AudioBeforeActivationPassesThrough) {
    plugin.set_plain("gain", 6.0);
    ParamChanges louder;
    louder.add(host_id_of("gain"), {{0, 0.75}});
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out, nullptr, &louder), kResultOk);
    EXPECT_EQ(out.samples, in.samples);
    EXPECT_DOUBLE_EQ(plugin.plain("gain"), 12.0) << "the change applied all the same";
}

TEST_F(Vst3HostCalls, ActiveProcessorProcessesWithOrWithoutSetProcessing) {
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    ASSERT_EQ(plugin.processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(plugin.component->setActive(true), kResultOk);
    plugin.set_plain("gain", 12.0);
    const float twelve_db = std::pow(10.0f, 12.0f / 20.0f);
    auto expect_louder = [&](const char* when) {
        ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out), kResultOk);
        for (size_t c = 0; c < in.samples.size(); ++c)
            for (size_t i = kBlock / 2; i < in.samples[c].size(); ++i)
                ASSERT_NEAR(out.samples[c][i], twelve_db * in.samples[c][i], 1e-4f) << when << ", channel " << c;
    };
    expect_louder("never started");
    ASSERT_EQ(plugin.processor->setProcessing(true), kResultOk);
    expect_louder("started");
    ASSERT_EQ(plugin.processor->setProcessing(false), kResultOk);
    expect_louder("stopped");
}

}  // namespace
