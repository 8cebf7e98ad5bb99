#include "editor/presets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/ab_compare.h"
#include "expect_snapshot.h"
#include "imgui_harness.h"

namespace veltrano::editor {
namespace {

using test_support::RecordingSetter;

const std::vector<std::string> kApplyOrder = {
    "style", "stereo_mode", "split", "sc_src", "thresh", "ratio",       "knee",       "range",  "atk",    "hold",
    "rel",   "auto_rel",    "makeup", "auto_makeup", "loud_match", "all_btn", "mix", "sc_hpf", "sc_lpf"};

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
        expect_snapshot_holds(preset, params);
        EXPECT_EQ(uint32_t(SidechainSource::Internal), params.sc_src.index());
    }
}

// The values land exactly whatever preset came before, and so do the
// gestures a host recorded when it plays them back onto another instance.
TEST(FactoryPresets, EachLandsExactlyAfterAnyOtherAndSoDoesTheHostsRecording) {
    for (const SettingsSnapshot& before : FACTORY_PRESETS) {
        for (const SettingsSnapshot& preset : FACTORY_PRESETS) {
            SCOPED_TRACE(std::string(before.name) + " then " + preset.name);
            CompParams params, replayed;
            RecordingSetter setter, unrecorded;
            apply_snapshot(before, params, setter);
            apply_snapshot(before, replayed, unrecorded);
            setter.clear();
            apply_snapshot(preset, params, setter);
            expect_snapshot_holds(preset, params);

            for (const RecordingSetter::Call& call : setter.calls) {
                if (call.kind != RecordingSetter::Kind::Set) continue;
                for (const fw::ParamEntry& entry : replayed.param_map())
                    if (entry.id == call.id) entry.param->set_normalized(call.normalized);
            }
            expect_snapshot_holds(preset, replayed);
        }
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

TEST(FactoryPresets, DefaultSettingRestoresEveryDefaultButAuditionBypassAndHq) {
    CompParams params;
    move_everything(params);
    params.hq.set_plain(1.0f);
    const float listen = params.sc_listen.plain(), bypass = params.bypass.plain();
    RecordingSetter setter;
    apply_snapshot(FACTORY_PRESETS[0], params, setter);
    for (const fw::ParamEntry& entry : params.param_map()) {
        const fw::Param& param = *entry.param;
        if (&param == &params.sc_listen || &param == &params.bypass || &param == &params.hq) continue;
        EXPECT_EQ(param.default_plain(), param.plain()) << param.id();
    }
    EXPECT_EQ(listen, params.sc_listen.plain());
    EXPECT_EQ(bypass, params.bypass.plain());
    EXPECT_TRUE(params.hq.on()) << "the quality is the session's choice, not the preset's";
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
