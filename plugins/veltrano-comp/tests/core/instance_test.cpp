// The compressor driven the way both format adapters drive it.
#include "plugin/instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "comp_plugin.h"
#include "identity.h"

namespace veltrano {
namespace {

constexpr float kRate = 48000.0f;

// A list of (offset, parameter, normalized value) changes in time order.
struct Changes {
    struct Change {
        uint32_t offset;
        fw::Param* param;
        float normalized;
    };
    std::vector<Change> list;
    size_t next = 0;

    uint64_t next_offset() const { return next < list.size() ? list[next].offset : fw::PluginInstance::kNoEvent; }
    void apply_next() {
        list[next].param->set_normalized(list[next].normalized);
        ++next;
    }
};

struct InstanceFixture : ::testing::Test {
    fw::PluginInstance instance{std::make_unique<CompPlugin>(), comp_info()};
    CompPlugin& plugin = static_cast<CompPlugin&>(instance.plugin());
    CompParams& p = *plugin.params_handle;
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
    float* channels[2] = {left.data(), right.data()};

    void SetUp() override {
        ASSERT_TRUE(instance.activate({"Stereo", 2, 0}, kRate, 0));
        for (size_t i = 0; i < left.size(); ++i) left[i] = right[i] = 0.9f * std::sin(0.05f * float(i));
    }
    void run(Changes changes) {
        fw::ProcessBlock block{{channels, 2}, {}, uint32_t(left.size())};
        instance.process_split(block, changes);
    }
    uint64_t history_points() const { return plugin.history->write_count.load(); }
};

TEST_F(InstanceFixture, MidBlockChangeSplitsTheBlock) {
    const auto input = left;
    run({{{256, &p.bypass, 1.0f}}});
    EXPECT_EQ(history_points(), 2u);
    EXPECT_NE(left[255], input[255]) << "processed before the change";
    for (size_t i = 256; i < left.size(); ++i) ASSERT_EQ(left[i], input[i]) << "bypassed from the change on";
}

TEST_F(InstanceFixture, ChangeAtOffsetZeroAppliesToTheWholeBlock) {
    const auto input = left;
    run({{{0, &p.bypass, 1.0f}}});
    EXPECT_EQ(history_points(), 1u);
    EXPECT_EQ(left, input);
}

TEST_F(InstanceFixture, ChangesAtOneOffsetMakeOnePieceAndLateOnesStillApply) {
    run({{{100, &p.thresh, 0.1f}, {100, &p.ratio, 0.9f}, {300, &p.knee, 0.0f}, {9999, &p.mix, 0.5f}}});
    EXPECT_EQ(history_points(), 3u);
    EXPECT_EQ(p.mix.plain(), 0.5f) << "a change past the block end applies after the audio";
}

TEST_F(InstanceFixture, EmptyBlockAppliesChangesAndPublishesOnce) {
    fw::ProcessBlock block{{channels, 2}, {}, 0};
    Changes changes{{{0, &p.thresh, 0.0f}}};
    instance.process_split(block, changes);
    EXPECT_EQ(p.thresh.plain(), -48.0f);
    EXPECT_EQ(history_points(), 1u);
}

TEST_F(InstanceFixture, RestoreWhileActiveReinitialisesAtTheNextBlock) {
    run({});
    EXPECT_NE(plugin.dsp.det_a.env, 0.0f);
    const std::string doc = instance.save_state().value();
    ASSERT_TRUE(instance.load_state(doc));
    EXPECT_NE(plugin.dsp.det_a.env, 0.0f) << "the load itself leaves the audio thread's state alone";
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    run({});
    EXPECT_EQ(plugin.dsp.det_a.env, 0.0f) << "signal state was reset before the block";
    EXPECT_EQ(plugin.dsp.match_gain, 1.0f);
}

TEST_F(InstanceFixture, FailedLoadChangesNothing) {
    p.thresh.set_plain(-33.0f);
    const std::string before = instance.save_state().value();
    EXPECT_FALSE(instance.load_state(R"({"params":{"thresh":{"f32":-3.0}}})"));
    EXPECT_EQ(instance.save_state().value(), before);
}

}  // namespace
}  // namespace veltrano
