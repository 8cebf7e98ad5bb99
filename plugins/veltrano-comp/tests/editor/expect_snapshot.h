#pragma once
// Checks that the parameters hold a snapshot's values exactly.

#include <gtest/gtest.h>

#include "editor/ab_compare.h"

namespace veltrano::editor {

inline void expect_snapshot_holds(const SettingsSnapshot& want, const CompParams& p) {
    const SettingsSnapshot got = capture_snapshot(p);
    EXPECT_EQ(want.thresh, got.thresh);
    EXPECT_EQ(want.ratio, got.ratio);
    EXPECT_EQ(want.knee, got.knee);
    EXPECT_EQ(want.range, got.range);
    EXPECT_EQ(want.atk, got.atk);
    EXPECT_EQ(want.hold, got.hold);
    EXPECT_EQ(want.rel, got.rel);
    EXPECT_EQ(want.makeup, got.makeup);
    EXPECT_EQ(want.mix, got.mix);
    EXPECT_EQ(want.sc_hpf, got.sc_hpf);
    EXPECT_EQ(want.sc_lpf, got.sc_lpf);
    EXPECT_EQ(want.style, got.style);
    EXPECT_EQ(want.stereo_mode, got.stereo_mode);
    EXPECT_EQ(want.split, got.split);
    EXPECT_EQ(want.auto_rel, got.auto_rel);
    EXPECT_EQ(want.auto_makeup, got.auto_makeup);
    EXPECT_EQ(want.loud_match, got.loud_match);
    EXPECT_EQ(want.all_btn, got.all_btn);
}

}  // namespace veltrano::editor
