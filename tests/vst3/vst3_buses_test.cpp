// Bus layouts as a VST3 host negotiates them.

#include "vst3_test_host.h"

namespace {

using namespace vst3_test;
namespace spk = vst3::speaker;

class Vst3Buses : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded());
        ASSERT_TRUE(plugin.ready());
    }
    tresult arrange(std::vector<SpeakerArrangement> ins, std::vector<SpeakerArrangement> outs) {
        return plugin.processor->setBusArrangements(ins.data(), int32(ins.size()), outs.data(), int32(outs.size()));
    }
    BusInfo bus(BusDirection dir, int32 index) {
        BusInfo info{};
        EXPECT_EQ(plugin.component->getBusInfo(kAudio, dir, index, info), kResultOk);
        return info;
    }
    SpeakerArrangement arrangement(BusDirection dir, int32 index) {
        SpeakerArrangement arr = ~0ull;
        EXPECT_EQ(plugin.processor->getBusArrangement(dir, index, arr), kResultOk);
        return arr;
    }

    Module module;
    Plugin plugin{module};
};

TEST_F(Vst3Buses, DefaultsToStereoWithAStereoSidechain) {
    ASSERT_EQ(plugin.component->getBusCount(kAudio, kInput), 2);
    ASSERT_EQ(plugin.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(plugin.component->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(plugin.component->getBusCount(kEvent, kOutput), 0);

    const BusInfo input = bus(kInput, 0);
    EXPECT_EQ(utf8(input.name), "Input");
    EXPECT_EQ(input.channelCount, 2);
    EXPECT_EQ(input.busType, kMain);
    EXPECT_EQ(input.mediaType, kAudio);
    EXPECT_EQ(input.direction, kInput);
    EXPECT_EQ(input.flags, BusInfo::kDefaultActive);

    const BusInfo sidechain = bus(kInput, 1);
    EXPECT_EQ(utf8(sidechain.name), "Sidechain Input");
    EXPECT_EQ(sidechain.channelCount, 2);
    EXPECT_EQ(sidechain.busType, kAux);
    EXPECT_EQ(sidechain.flags, 0u);  // inactive until the host routes a sidechain

    const BusInfo output = bus(kOutput, 0);
    EXPECT_EQ(utf8(output.name), "Output");
    EXPECT_EQ(output.channelCount, 2);
    EXPECT_EQ(output.busType, kMain);
    EXPECT_EQ(output.direction, kOutput);

    EXPECT_EQ(arrangement(kInput, 0), spk::kStereo);
    EXPECT_EQ(arrangement(kInput, 1), spk::kStereo);
    EXPECT_EQ(arrangement(kOutput, 0), spk::kStereo);

    BusInfo none{};
    EXPECT_NE(plugin.component->getBusInfo(kAudio, kInput, 2, none), kResultOk);
    EXPECT_NE(plugin.component->getBusInfo(kEvent, kInput, 0, none), kResultOk);
}

struct LayoutCase {
    std::vector<SpeakerArrangement> ins;
    std::vector<SpeakerArrangement> outs;
    int32 input_buses;
    int32 channels;
};

TEST_F(Vst3Buses, AcceptsEachOfTheThreeLayouts) {
    const LayoutCase cases[] = {
        {{spk::kMono}, {spk::kMono}, 1, 1},
        {{spk::kStereo}, {spk::kStereo}, 1, 2},
        {{spk::kStereo, spk::kStereo}, {spk::kStereo}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels * 10 + c.input_buses);
        ASSERT_EQ(arrange(c.ins, c.outs), kResultTrue);
        EXPECT_EQ(plugin.component->getBusCount(kAudio, kInput), c.input_buses);
        EXPECT_EQ(plugin.component->getBusCount(kAudio, kOutput), 1);
        EXPECT_EQ(bus(kInput, 0).channelCount, c.channels);
        EXPECT_EQ(bus(kOutput, 0).channelCount, c.channels);
        for (int32 i = 0; i < c.input_buses; ++i) EXPECT_EQ(arrangement(kInput, i), c.ins[size_t(i)]);
        EXPECT_EQ(arrangement(kOutput, 0), c.outs[0]);
        EXPECT_EQ(plugin.setup_and_activate(), kResultOk);
        EXPECT_EQ(plugin.component->setActive(false), kResultOk);
    }
}

TEST_F(Vst3Buses, RejectsAnyOtherLayoutAndKeepsTheCurrentOne) {
    ASSERT_EQ(arrange({spk::kMono}, {spk::kMono}), kResultTrue);
    const LayoutCase rejected[] = {
        {{spk::kStereo}, {spk::kMono}, 0, 0},
        {{spk::kMono}, {spk::kStereo}, 0, 0},
        {{spk::kStereo, spk::kMono}, {spk::kStereo}, 0, 0},
        {{spk::kMono, spk::kMono}, {spk::kMono}, 0, 0},
        {{spk::kStereo, spk::kStereo, spk::kStereo}, {spk::kStereo}, 0, 0},
        {{spk::kStereo}, {spk::kStereo, spk::kStereo}, 0, 0},
        {{spk::kSpeakerL | spk::kSpeakerR | spk::kSpeakerM}, {spk::kStereo}, 0, 0},
        {{}, {spk::kStereo}, 0, 0},
    };
    for (size_t i = 0; i < std::size(rejected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arrange(rejected[i].ins, rejected[i].outs), kResultFalse);
        EXPECT_EQ(plugin.component->getBusCount(kAudio, kInput), 1);
        EXPECT_EQ(arrangement(kInput, 0), spk::kMono);
        EXPECT_EQ(arrangement(kOutput, 0), spk::kMono);
    }
}

TEST_F(Vst3Buses, LayoutIsFixedWhileActive) {
    ASSERT_EQ(plugin.setup_and_activate(), kResultOk);
    EXPECT_EQ(arrange({spk::kMono}, {spk::kMono}), kResultFalse);
    EXPECT_EQ(plugin.component->getBusCount(kAudio, kInput), 2);
}

TEST_F(Vst3Buses, ProcessesOnlyThirtyTwoBitSamplesWithoutLatencyOrTail) {
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
    EXPECT_NE(plugin.processor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(plugin.processor->getLatencySamples(), 0u);
    EXPECT_EQ(plugin.processor->getTailSamples(), 0u);
}

TEST_F(Vst3Buses, BusActivationIsAcceptedForExistingBusesOnly) {
    EXPECT_EQ(plugin.component->activateBus(kAudio, kInput, 1, true), kResultOk);
    EXPECT_EQ(plugin.component->activateBus(kAudio, kOutput, 0, true), kResultOk);
    EXPECT_NE(plugin.component->activateBus(kAudio, kInput, 2, true), kResultOk);
    EXPECT_NE(plugin.component->activateBus(kEvent, kInput, 0, true), kResultOk);
    ASSERT_EQ(arrange({spk::kStereo}, {spk::kStereo}), kResultTrue);
    EXPECT_NE(plugin.component->activateBus(kAudio, kInput, 1, true), kResultOk);
}

}  // namespace
