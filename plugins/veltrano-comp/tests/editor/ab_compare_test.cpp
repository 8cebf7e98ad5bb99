#include "editor/ab_compare.h"

#include <gtest/gtest.h>

#include <random>

#include "expect_snapshot.h"
#include "imgui_harness.h"

namespace veltrano::editor {
namespace {

using test_support::RecordingSetter;

class AbCompare : public ::testing::Test {
protected:
    // Live settings away from the defaults, plus the three values no slot carries.
    void edit_live_settings() {
        params.thresh.set_plain(-30.0f);
        params.ratio.set_plain(8.0f);
        params.style.set_plain(float(kFet));
        params.auto_makeup.set_plain(1.0f);
        params.sc_src.set_plain(float(SidechainSource::External));
        params.sc_listen.set_plain(1.0f);
        params.bypass.set_plain(1.0f);
    }
    void toggle() { toggle_ab(state, params, setter); }

    CompParams params;
    EditorState state;
    RecordingSetter setter;
};

TEST_F(AbCompare, FreshToggleAppliesTheDefaultsOfBAndTheSecondRestoresA) {
    edit_live_settings();
    const SettingsSnapshot live = capture_snapshot(params);

    toggle();
    EXPECT_TRUE(state.b_active);
    EXPECT_STREQ("A / [B]", ab_label(state.b_active));
    EXPECT_EQ(19u, setter.complete_gestures().size());
    EXPECT_FLOAT_EQ(-18.0f, params.thresh.plain());
    EXPECT_FLOAT_EQ(4.0f, params.ratio.plain());
    EXPECT_EQ(uint32_t(kClean), params.style.index());
    EXPECT_FALSE(params.auto_makeup.on());
    EXPECT_EQ(uint32_t(SidechainSource::Internal), params.sc_src.index());
    EXPECT_TRUE(params.sc_listen.on());
    EXPECT_TRUE(params.bypass.on());
    EXPECT_STREQ("Custom", state.slot_a.name);
    EXPECT_FLOAT_EQ(-30.0f, state.slot_a.thresh);

    toggle();
    EXPECT_FALSE(state.b_active);
    EXPECT_STREQ("[A] / B", ab_label(state.b_active));
    EXPECT_EQ(live.thresh, params.thresh.plain());
    EXPECT_EQ(live.ratio, params.ratio.plain());
    EXPECT_EQ(uint32_t(kFet), params.style.index());
    EXPECT_TRUE(params.auto_makeup.on());
    EXPECT_EQ(uint32_t(SidechainSource::Internal), params.sc_src.index());  // not carried by a slot
}

TEST_F(AbCompare, CopyWritesNoParameterAndThenTheToggleChangesNothingCarried) {
    edit_live_settings();
    const SettingsSnapshot live = capture_snapshot(params);
    copy_ab(state, params);
    EXPECT_TRUE(setter.calls.empty());
    EXPECT_FALSE(state.b_active);
    EXPECT_FLOAT_EQ(-30.0f, state.slot_b.thresh);
    EXPECT_FLOAT_EQ(-18.0f, state.slot_a.thresh);  // the active slot keeps its old capture

    toggle();
    const SettingsSnapshot after = capture_snapshot(params);
    EXPECT_EQ(live.thresh, after.thresh);
    EXPECT_EQ(live.ratio, after.ratio);
    EXPECT_EQ(live.style, after.style);
    EXPECT_EQ(live.auto_makeup, after.auto_makeup);
    EXPECT_EQ(uint32_t(SidechainSource::Internal), params.sc_src.index());
}

// Whatever the knobs and the host left: Copy then the toggle, and the toggle
// back, keep every carried value exactly.
TEST_F(AbCompare, CopyAndTogglesKeepAnySettingExactly) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 300; ++trial) {
        for (const fw::ParamEntry& entry : params.param_map()) {
            const double n = unit(rng);
            entry.param->set_normalized(trial % 2 ? n : double(float(n)));  // a host's double, a knob's float
        }
        const SettingsSnapshot live = capture_snapshot(params);
        copy_ab(state, params);
        toggle();
        expect_snapshot_holds(live, params);
        toggle();
        expect_snapshot_holds(live, params);
        if (HasFailure()) FAIL() << "trial " << trial;
    }
}

TEST_F(AbCompare, AnEditOnBSurvivesARoundTripThroughA) {
    toggle();  // to B
    setter.set_once(params.thresh, params.thresh.to_normalized(-10.0f));
    toggle();  // to A: B keeps the edit
    EXPECT_FLOAT_EQ(-18.0f, params.thresh.plain());
    toggle();  // to B again
    EXPECT_FLOAT_EQ(-10.0f, params.thresh.plain());
}

TEST_F(AbCompare, HostAutomationWhileBIsActiveIsCapturedIntoB) {
    toggle();
    params.thresh.set_plain(-7.0f);  // a host automation lane, not through the editor
    toggle();
    EXPECT_FLOAT_EQ(-7.0f, state.slot_b.thresh);
    toggle();
    EXPECT_FLOAT_EQ(-7.0f, params.thresh.plain());
}

}  // namespace
}  // namespace veltrano::editor
