#include "dsp/reference_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/filters.h"
#include "engine_fixture.h"

namespace veltrano {
namespace {

using test::from_db;
using test::kRate;
using test::samples_for_seconds;
using test::settings_for;
using test::with_coefficients;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Runs `seconds` of a steady stereo pair with the main input as sidechain.
StereoSample run_steady(DspState& dsp, float left, float right, const BlockSettings& s, double seconds) {
    StereoSample out{};
    for (int i = 0; i < samples_for_seconds(seconds); ++i) {
        out = process_sample(dsp, left, right, left, right, s);
    }
    return out;
}

// A busy programme-like signal that stays below -3 dBFS.
float test_signal(int i) {
    const float t = static_cast<float>(i);
    return 0.6f * std::sin(0.05f * t) + 0.1f * std::cos(0.31f * t);
}

TEST(OutputStage, UnityWhenNothingReducesInEveryStereoMode) {
    for (uint8_t mode : {kStereo, kDualMono, kMidOnly, kSideOnly}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        BlockSettings s = settings_for(kClean);
        s.stereo_mode = mode;
        s.thresh = 0;  // nothing here reaches full scale
        DspState dsp;  // as constructed: match gain 0 counts as unity
        for (int i = 0; i < 4800; ++i) {
            const float l = test_signal(i);
            const float r = -0.7f * test_signal(i + 17);
            const StereoSample out = process_sample(dsp, l, r, l, r, s);
            ASSERT_NEAR(out.left, l, 1e-6f) << "sample " << i;
            ASSERT_NEAR(out.right, r, 1e-6f) << "sample " << i;
            ASSERT_EQ(out.gr, 0.0f);
        }
    }
}

struct ShapeCase {
    uint8_t style;
    bool all_btn;
    float v, d, expected;
};

TEST(OutputStage, SaturationPerCharacter) {
    const ShapeCase cases[] = {
        {kClean, false, 0.7f, 1, 0.7f},
        {kPunch, false, 0.1f, 0, 0.1308676f},  // tanh(0.1) / tanh(1)
        {kPunch, false, 1, 0, 1},
        {kPunch, false, -1, 0, -1},
        {kPunch, false, 1, 1, 1},  // full scale stays put at any drive
        {kPunch, false, 0.5f, 1, 0.6730245f},
        {kOpto, false, 0.5f, 1, 0.6614031f},
        {kOpto, false, -0.5f, 1, -0.6460982f},
        {kFet, false, 0.5f, 1, 0.7785959f},
        {kFet, false, -0.5f, 1, -0.7512049f},
        {kFet, true, 0.5f, 1, 0.8887859f},
        {kFet, true, -0.5f, 1, -0.8514867f},
        {kFet, true, 1, 0, 1},
        {9, false, 0.7f, 1, 0.7f},  // unknown character: clean
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " all " << c.all_btn << " v " << c.v
                                        << " d " << c.d);
        EXPECT_NEAR(saturate(c.v, c.d, c.style, c.all_btn), c.expected, 2e-6f);
    }
}

TEST(OutputStage, PunchWithoutReductionLiftsSmallSamples) {
    BlockSettings s = settings_for(kPunch);
    s.thresh = 6;  // full scale stays below the knee
    DspState dsp;
    const StereoSample out = process_sample(dsp, 0.1f, 1.0f, 0.1f, 1.0f, s);
    EXPECT_NEAR(out.left, 0.130868f, 1e-5f);
    EXPECT_NEAR(out.right, 1.0f, 1e-6f);
}

struct MakeupCase {
    uint8_t style;
    bool all_btn;
    float thresh, ratio, makeup, input;
    double expected_db;
};

TEST(OutputStage, AutomaticMakeupFromThresholdAndRatio) {
    const MakeupCase cases[] = {
        {kClean, false, -18, 4, 0, 0.01f, 6.075},
        {kClean, false, -60, 20, 0, 1e-4f, 18},  // capped
        {kClean, false, 6, 4, 0, 0.5f, 0},       // positive threshold adds nothing
        {kClean, false, -18, 1, 0, 0.01f, 0},    // no compression, no makeup
        {kClean, false, -18, 4, 3, 0.01f, 9.075},
        // The all-buttons 20:1 override does not enter the makeup.
        {kFet, true, -18, 2, 0, 0.001f, 4.05},
    };
    for (const MakeupCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "thresh " << c.thresh << " ratio " << c.ratio);
        BlockSettings s = settings_for(c.style);
        s.all_btn = c.all_btn;
        s.thresh = c.thresh;
        s.ratio = c.ratio;
        s.makeup = c.makeup;
        s.auto_makeup = true;
        DspState dsp;
        const StereoSample out = process_sample(dsp, c.input, c.input, c.input, c.input, s);
        const float expected = saturate(c.input * from_db(c.expected_db), 0, c.style, c.all_btn);
        EXPECT_NEAR(out.left / expected, 1.0f, 1e-5f);
        EXPECT_EQ(out.left, out.right);
        EXPECT_EQ(out.gr, 0.0f);
    }
}

TEST(OutputStage, LinkedStereoAppliesOneGainToBothChannels) {
    BlockSettings s = settings_for(kClean);
    s.knee = 0;
    DspState dsp;
    const StereoSample out = run_steady(dsp, 0.5f, 0.05f, s, 1.0);
    EXPECT_NEAR(out.gr, -8.9845f, 2e-3f);  // the louder side drives
    EXPECT_NEAR(out.left / 0.5f, from_db(out.gr), 1e-5f);
    EXPECT_NEAR(out.right / 0.05f, from_db(out.gr), 1e-5f);
    EXPECT_EQ(dsp.det_a.feedback, std::fabs(out.left));
    EXPECT_EQ(dsp.det_b.env, 0.0f);
}

TEST(OutputStage, LinkedStereoIgnoresNaNSidechainSide) {
    BlockSettings s = settings_for(kPunch);
    for (bool nan_on_left : {true, false}) {
        SCOPED_TRACE(nan_on_left ? "NaN left" : "NaN right");
        DspState dsp, reference;
        for (int i = 0; i < 960; ++i) {
            const float loud = 0.5f;
            const StereoSample out = nan_on_left ? process_sample(dsp, 0.1f, 0.1f, kNaN, loud, s)
                                                 : process_sample(dsp, 0.1f, 0.1f, loud, kNaN, s);
            const StereoSample ref = process_sample(reference, 0.1f, 0.1f, loud, loud, s);
            ASSERT_EQ(out.gr, ref.gr);
            ASSERT_EQ(out.left, ref.left);
        }
        EXPECT_LT(dsp.det_a.env, -5.0f);
    }
}

TEST(OutputStage, DualMonoReducesOnlyTheLoudChannel) {
    BlockSettings s = settings_for(kClean);
    s.stereo_mode = kDualMono;
    s.knee = 0;
    s.thresh = -20;
    DspState dsp;
    const StereoSample out = run_steady(dsp, 0.5f, 0.01f, s, 1.0);
    EXPECT_LT(out.gr, -10.0f);
    EXPECT_EQ(out.gr, dsp.det_a.env);
    EXPECT_NEAR(out.left / 0.5f, from_db(out.gr), 1e-5f);
    EXPECT_EQ(out.right, 0.01f);
    EXPECT_EQ(dsp.det_a.feedback, out.left);
    EXPECT_EQ(dsp.det_b.feedback, out.right);
}

TEST(OutputStage, DualMonoReportsLeftWhenRightIsNaN) {
    BlockSettings s = settings_for(kPunch);
    s.stereo_mode = kDualMono;
    DspState dsp;
    run_steady(dsp, 0.5f, 0.5f, s, 0.1);
    dsp.det_b.env = kNaN;
    const StereoSample out = process_sample(dsp, 0.5f, 0.5f, 0.5f, 0.5f, s);
    EXPECT_LT(out.gr, -5.0f);
    EXPECT_EQ(out.gr, dsp.det_a.env);
}

TEST(OutputStage, MidOnlyTouchesOnlyTheMid) {
    BlockSettings s = settings_for(kPunch);
    s.stereo_mode = kMidOnly;
    s.makeup = 12;
    DspState dsp;
    // Pure side: no mid to compress, saturate or lift.
    const StereoSample side = run_steady(dsp, 0.5f, -0.5f, s, 0.5);
    EXPECT_EQ(side.left, 0.5f);
    EXPECT_EQ(side.right, -0.5f);
    EXPECT_EQ(side.gr, 0.0f);

    s.style = kClean;
    s.thresh = 0;
    s = with_coefficients(s);
    const StereoSample mixed = process_sample(dsp, 0.1f, 0.0f, 0.1f, 0.0f, s);
    const float mid = 0.05f * from_db(12);
    EXPECT_NEAR(mixed.left, 0.05f + mid, 1e-6f);
    EXPECT_NEAR(mixed.right, mid - 0.05f, 1e-6f);
    EXPECT_NEAR(dsp.det_a.feedback, mid, 1e-6f);
}

TEST(OutputStage, SideOnlyIgnoresIdenticalChannels) {
    BlockSettings s = settings_for(kFet);
    s.stereo_mode = kSideOnly;
    s.thresh = -40;
    DspState dsp;
    const StereoSample out = run_steady(dsp, 0.5f, 0.5f, s, 0.5);
    EXPECT_EQ(out.left, 0.5f);
    EXPECT_EQ(out.right, 0.5f);
    EXPECT_EQ(out.gr, 0.0f);

    // A wide signal reduces only its side; the mid passes untouched.
    const StereoSample wide = run_steady(dsp, 0.6f, -0.4f, s, 0.5);
    EXPECT_LT(wide.gr, -5.0f);
    EXPECT_NEAR((wide.left + wide.right) * 0.5f, 0.1f, 1e-6f);
    EXPECT_LT(std::fabs(wide.left - wide.right) * 0.5f, 0.5f);
    EXPECT_NEAR(dsp.det_b.feedback, (wide.left - wide.right) * 0.5f, 1e-6f);
    EXPECT_EQ(dsp.det_a.env, 0.0f);
}

TEST(OutputStage, MixBlendsWetWithUnprocessedDry) {
    const struct {
        float mix;
        float wet_share;
    } cases[] = {{0, 0}, {0.25f, 0.25f}, {1, 1}, {-1, 0}, {3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mix " << c.mix);
        BlockSettings s = settings_for(kClean);
        s.knee = 0;
        s.mix = c.mix;
        DspState dsp;
        const StereoSample out = run_steady(dsp, 0.5f, 0.5f, s, 0.5);
        const float wet = 0.5f * from_db(dsp.det_a.env);
        EXPECT_NEAR(out.left, c.wet_share * wet + (1 - c.wet_share) * 0.5f, 1e-5f);
        EXPECT_LT(dsp.det_a.env, -8.0f);  // the reduction runs whatever the blend
    }
}

struct MatchCase {
    float makeup_db;
    float expected_gain;
};

TEST(OutputStage, LoudnessMatchLevelsOutputToInputWithinBounds) {
    const MatchCase cases[] = {{-6.0206f, 2}, {-40, 8}, {40, 0.125f}, {0, 1}};
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "makeup " << c.makeup_db);
        BlockSettings s = settings_for(kClean);
        s.thresh = 0;
        s.makeup = c.makeup_db;
        s.loud_match = true;
        DspState dsp;
        dsp.match_gain = 1;
        StereoSample out{};
        for (int i = 0; i < samples_for_seconds(6.0); ++i) {
            const float x = 0.5f * std::sin(0.03f * static_cast<float>(i));
            out = process_sample(dsp, x, x, x, x, s);
        }
        EXPECT_NEAR(dsp.match_gain / c.expected_gain, 1.0f, 2e-3f);
        EXPECT_EQ(out.gr, 0.0f);
    }
}

TEST(OutputStage, LoudnessMatchReturnsToUnityInSilence) {
    BlockSettings s = settings_for(kClean);
    s.thresh = 6;
    s.makeup = 6.0206f;
    s.loud_match = true;
    DspState dsp;
    run_steady(dsp, 0.25f, 0.25f, s, 3.0);
    ASSERT_NEAR(dsp.match_gain, 0.5f, 1e-3f);
    // Both mean squares decay below the audibility floor within about 6 s.
    const StereoSample out = run_steady(dsp, 0.0f, 0.0f, s, 8.0);
    EXPECT_NEAR(dsp.match_gain, 1.0f, 1e-4f);
    EXPECT_EQ(out.left, 0.0f);

    // Tiny leftovers are flushed rather than left to decay into denormals.
    dsp.loud_in_ms = 5e-25f;
    dsp.loud_out_ms = 5e-25f;
    process_sample(dsp, 0.0f, 0.0f, 0.0f, 0.0f, s);
    EXPECT_EQ(dsp.loud_in_ms, 0.0f);
    EXPECT_EQ(dsp.loud_out_ms, 0.0f);
}

TEST(OutputStage, MatchGainGlidesBackAfterSwitchOff) {
    BlockSettings s = settings_for(kClean);
    s.thresh = 0;
    DspState dsp;
    dsp.match_gain = 2;
    const StereoSample first = process_sample(dsp, 0.25f, 0.25f, 0.25f, 0.25f, s);
    EXPECT_NEAR(first.left, 0.25f * (s.c_match * 2 + (1 - s.c_match)), 1e-6f);
    EXPECT_LT(dsp.match_gain, 2.0f);

    for (const float start : {0.5f, 2.0f}) {  // from below and from above unity
        dsp.match_gain = start;
        const StereoSample later = run_steady(dsp, 0.25f, 0.25f, s, 1.0);
        EXPECT_EQ(later.left, 0.25f) << start << ": within 1e-4 of unity the gain is no longer applied";
    }
}

TEST(OutputStage, MatchGlideKeepsTinyDifferencesTiny) {
    // Two wet paths 1e-5 dB apart, with the match gain gliding toward its
    // target from above and from below, matching on and off: the outputs
    // stay about as close as the wet paths, with no stall snapping one glide
    // ahead of the other.
    for (const bool on : {false, true})
        for (const double start : {0.6, 1.5, 3.0}) {
            SCOPED_TRACE(testing::Message() << "matching " << on << ", from " << start);
            BlockSettings sa = settings_for(kClean);
            sa.thresh = 0;
            sa.makeup = -6.0f;
            sa.loud_match = on;
            BlockSettings sb = sa;
            sb.makeup += 1e-5f;
            DspState a, b;
            a.match_gain = b.match_gain = start;
            double widest = 0;
            for (int i = 0; i < samples_for_seconds(3.0); ++i) {
                const float x = 0.5f * std::sin(0.03f * float(i)) * (1.0f + 0.5f * std::sin(1e-4f * float(i)));
                const StereoSample oa = process_sample(a, x, x, x, x, sa);
                const StereoSample ob = process_sample(b, x, x, x, x, sb);
                widest = std::max(widest, std::fabs(double(oa.left) - double(ob.left)));
            }
            EXPECT_LT(widest, 2e-6);
        }
}

TEST(OutputStage, ListenReturnsFilteredSidechainAndFreezesDetectors) {
    BlockSettings s = settings_for(kPunch);
    s.sc_hpf = 200;
    s.sc_lpf = 4000;
    DspState dsp;
    for (Biquad* f : {&dsp.hpf_left, &dsp.hpf_right}) design_highpass(*f, s.sc_hpf, kRate);
    for (Biquad* f : {&dsp.lpf_left, &dsp.lpf_right}) design_lowpass(*f, s.sc_lpf, kRate);
    Biquad hp = dsp.hpf_left, lp = dsp.lpf_left;
    run_steady(dsp, 0.5f, 0.5f, s, 0.05);  // leaves the detectors mid-reduction
    hp.s1 = dsp.hpf_left.s1;
    hp.s2 = dsp.hpf_left.s2;
    lp.s1 = dsp.lpf_left.s1;
    lp.s2 = dsp.lpf_left.s2;

    s.sc_listen = true;
    const DetectorState det_a = dsp.det_a, det_b = dsp.det_b;
    const float in_ms = dsp.loud_in_ms, out_ms = dsp.loud_out_ms, match = dsp.match_gain;
    for (int i = 0; i < 480; ++i) {
        const float sc = test_signal(i);
        const StereoSample out = process_sample(dsp, 0.9f, -0.9f, sc, 0.0f, s);
        ASSERT_EQ(out.left, run_biquad(lp, run_biquad(hp, sc)));
        ASSERT_EQ(out.gr, 0.0f);
    }
    EXPECT_EQ(std::memcmp(&dsp.det_a, &det_a, sizeof det_a), 0);
    EXPECT_EQ(std::memcmp(&dsp.det_b, &det_b, sizeof det_b), 0);
    EXPECT_EQ(dsp.loud_in_ms, in_ms);
    EXPECT_EQ(dsp.loud_out_ms, out_ms);
    EXPECT_EQ(dsp.match_gain, match);
}

struct StageCase {
    float sc_hpf, sc_lpf;
    bool hp_on, lp_on;
};

TEST(OutputStage, FilterStagesSwitchAtTheirEdges) {
    const StageCase cases[] = {
        {20, 20000, false, false}, {21, 20000, false, false},  {21.5f, 20000, true, false},
        {20, 19500, false, false}, {20, 19499, false, true},   {800, 500, true, true},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "hpf " << c.sc_hpf << " lpf " << c.sc_lpf);
        BlockSettings s = settings_for(kClean);
        s.sc_hpf = c.sc_hpf;
        s.sc_lpf = c.sc_lpf;
        s.sc_listen = true;
        DspState dsp;
        for (Biquad* f : {&dsp.hpf_left, &dsp.hpf_right}) design_highpass(*f, s.sc_hpf, kRate);
        for (Biquad* f : {&dsp.lpf_left, &dsp.lpf_right}) design_lowpass(*f, s.sc_lpf, kRate);
        bool passed_unchanged = true;
        for (int i = 0; i < 64; ++i) {
            const float sc = test_signal(i);
            const StereoSample out = process_sample(dsp, 0, 0, sc, -sc, s);
            passed_unchanged = passed_unchanged && out.left == sc && out.right == -sc;
        }
        EXPECT_EQ(dsp.hpf_left.s1 != 0.0f, c.hp_on);
        EXPECT_EQ(dsp.hpf_right.s1 != 0.0f, c.hp_on);
        EXPECT_EQ(dsp.lpf_left.s1 != 0.0f, c.lp_on);
        EXPECT_EQ(dsp.lpf_right.s1 != 0.0f, c.lp_on);
        EXPECT_EQ(passed_unchanged, !c.hp_on && !c.lp_on);
    }
}

}  // namespace
}  // namespace veltrano
