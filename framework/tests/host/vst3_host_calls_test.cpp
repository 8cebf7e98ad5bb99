// Host calls out of turn through the VST3 entry points: blocks before
// activation or outside setProcessing(true) and (false) are refused, the
// audio passing unprocessed and the changes still applying.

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
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out), kResultOk);
    EXPECT_EQ(out.samples, in.samples);
}

TEST_F(Vst3HostCalls, AudioOutsideProcessingPassesThrough) {
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    ASSERT_EQ(plugin.processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(plugin.component->setActive(true), kResultOk);
    ParamChanges louder;
    louder.add(host_id_of("gain"), {{0, 0.75}});
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out, nullptr, &louder), kResultOk);
    EXPECT_EQ(out.samples, in.samples);
    EXPECT_DOUBLE_EQ(plugin.plain("gain"), 12.0) << "the change applied all the same";

    ASSERT_EQ(plugin.processor->setProcessing(true), kResultOk);
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out), kResultOk);
    EXPECT_NE(out.samples, in.samples) << "louder once processing";

    ASSERT_EQ(plugin.processor->setProcessing(false), kResultOk);
    ASSERT_EQ(run_block(*plugin.processor, kBlock, &in, &out), kResultOk);
    EXPECT_EQ(out.samples, in.samples);
}

}  // namespace
