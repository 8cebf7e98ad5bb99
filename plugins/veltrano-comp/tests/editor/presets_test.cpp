#include "editor/presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/ab_compare.h"
#include "imgui_harness.h"

namespace veltrano::editor {
namespace {

using test_support::RecordingSetter;

const std::vector<std::string> kApplyOrder = {
    "style", "stereo_mode", "split", "sc_src", "thresh", "ratio",       "knee",       "range",  "atk",    "hold",
    "rel",   "auto_rel",    "makeup", "auto_makeup", "loud_match", "all_btn", "mix", "sc_hpf", "sc_lpf"};

// The skewed mappings lose a little precision on the way through the
// normalized value.
void expect_near_relative(float expected, float actual, const char* field) {
    EXPECT_NEAR(expected, actual, 1e-4f * std::max(1.0f, std::fabs(expected))) << field;
}

void expect_holds(const SettingsSnapshot& want, const CompParams& p) {
    const SettingsSnapshot got = capture_snapshot(p);
    expect_near_relative(want.thresh, got.thresh, "thresh");
    expect_near_relative(want.ratio, got.ratio, "ratio");
    expect_near_relative(want.knee, got.knee, "knee");
    expect_near_relative(want.range, got.range, "range");
    expect_near_relative(want.atk, got.atk, "atk");
    expect_near_relative(want.hold, got.hold, "hold");
    expect_near_relative(want.rel, got.rel, "rel");
    expect_near_relative(want.makeup, got.makeup, "makeup");
    expect_near_relative(want.mix, got.mix, "mix");
    expect_near_relative(want.sc_hpf, got.sc_hpf, "sc_hpf");
    expect_near_relative(want.sc_lpf, got.sc_lpf, "sc_lpf");
    EXPECT_EQ(want.style, got.style);
    EXPECT_EQ(want.stereo_mode, got.stereo_mode);
    EXPECT_EQ(want.split, got.split);
    EXPECT_EQ(want.auto_rel, got.auto_rel);
    EXPECT_EQ(want.auto_makeup, got.auto_makeup);
    EXPECT_EQ(want.loud_match, got.loud_match);
    EXPECT_EQ(want.all_btn, got.all_btn);
}

// Every parameter away from its default, the sidechain on External.
void move_everything(CompParams& p) {
    for (const fw::ParamEntry& entry : p.param_map()) {
        fw::Param& param = *entry.param;
        param.set_normalized(param.default_normalized() > 0.5f ? 0.1f : 0.9f);
    }
    p.sc_src.set_plain(float(SidechainSource::External));
}

TEST(FactoryPresets, EachAppliesAsNineteenGesturesInOrderAndLandsItsValues) {
    for (const SettingsSnapshot& preset : FACTORY_PRESETS) {
        SCOPED_TRACE(preset.name);
        CompParams params;
        move_everything(params);
        RecordingSetter setter;
        apply_snapshot(preset, params, setter);
        EXPECT_EQ(kApplyOrder, setter.complete_gestures());
        EXPECT_EQ(3u * kApplyOrder.size(), setter.calls.size());  // one set per gesture, no more
        expect_holds(preset, params);
        EXPECT_EQ(uint32_t(SidechainSource::Internal), params.sc_src.index());
    }
}

TEST(FactoryPresets, ParallelSmashLeavesAuditionAndBypassAlone) {
    CompParams params;
    params.sc_src.set_plain(float(SidechainSource::External));
    params.sc_listen.set_plain(1.0f);
    params.bypass.set_plain(1.0f);
    RecordingSetter setter;
    apply_snapshot(FACTORY_PRESETS[6], params, setter);
    EXPECT_STREQ("Parallel Smash (NY)", FACTORY_PRESETS[6].name);
    EXPECT_TRUE(params.sc_listen.on());
    EXPECT_TRUE(params.bypass.on());
    EXPECT_EQ(uint32_t(SidechainSource::Internal), params.sc_src.index());
    EXPECT_EQ("35", params.mix.format_with_unit(params.mix.plain()));
    EXPECT_TRUE(params.all_btn.on());
}

TEST(FactoryPresets, BassControlSelectsMidOnlyAtTwoThirds) {
    CompParams params;
    RecordingSetter setter;
    apply_snapshot(FACTORY_PRESETS[4], params, setter);
    const auto set = std::find_if(setter.calls.begin(), setter.calls.end(), [](const RecordingSetter::Call& c) {
        return c.kind == RecordingSetter::Kind::Set && c.id == "stereo_mode";
    });
    ASSERT_NE(setter.calls.end(), set);
    EXPECT_FLOAT_EQ(2.0f / 3.0f, set->normalized);
    EXPECT_EQ("Mid Only", params.stereo_mode.format(params.stereo_mode.plain()));
}

TEST(FactoryPresets, DefaultSettingRestoresEveryDefaultButAuditionAndBypass) {
    CompParams params;
    move_everything(params);
    const float listen = params.sc_listen.plain(), bypass = params.bypass.plain();
    RecordingSetter setter;
    apply_snapshot(FACTORY_PRESETS[0], params, setter);
    for (const fw::ParamEntry& entry : params.param_map()) {
        const fw::Param& param = *entry.param;
        if (&param == &params.sc_listen || &param == &params.bypass) continue;
        EXPECT_NEAR(param.default_plain(), param.plain(), 1e-4f * std::max(1.0f, std::fabs(param.default_plain())))
            << param.id();
    }
    EXPECT_EQ(listen, params.sc_listen.plain());
    EXPECT_EQ(bypass, params.bypass.plain());
}

TEST(FactoryPresets, LabelNamesTheRowOrTheFirstPastTheTable) {
    const std::vector<std::string> names = {"Default Setting",    "Vocal Smooth (Opto)", "Vocal Upfront (FET)",
                                            "Drum Bus Punch",     "Bass & 808 Control",  "Master Bus Glue",
                                            "Parallel Smash (NY)"};
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], preset_label(i));
    for (size_t past : {size_t(7), size_t(100), SIZE_MAX}) EXPECT_STREQ("Default Setting", preset_label(past));
}

}  // namespace
}  // namespace veltrano::editor
