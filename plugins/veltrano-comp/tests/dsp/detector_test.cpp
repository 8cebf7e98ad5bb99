#include "dsp/coefficients.h"
#include "dsp/detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine_fixture.h"

namespace veltrano {
namespace {

using test::from_db;
using test::kRate;
using test::samples_for_seconds;
using test::settings_for;
using test::with_coefficients;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Steady DC input that makes the character's level law read `level_db`.
float input_for_level(double level_db, uint8_t style) {
    const double level = std::pow(10.0, level_db / 20.0);
    if (style == kOpto) return static_cast<float>(level / std::sqrt(2.0));
    if (style == kFet) return static_cast<float>(level / 0.65);
    return static_cast<float>(level);
}

float settle(DetectorState& st, float x, const BlockSettings& s, double seconds = 1.0) {
    float out = 0;
    for (int i = 0; i < samples_for_seconds(seconds, s.sample_rate); ++i) out = detector_step(st, x, s);
    return out;
}

struct CurveCase {
    const char* name;
    uint8_t style;
    bool all_btn;
    float thresh, ratio, knee, range;
    double level_db;
    float expected_db;
};

const CurveCase kCurveCases[] = {
    {"silence reads as -120 dB", kClean, false, -119, 4, 0, 60, -INFINITY, 0},
    {"silence floor below threshold", kClean, false, -126, 4, 0, 60, -INFINITY, -4.5f},
    {"ratio 1 never reduces", kClean, false, -18, 1, 0, 60, 0, 0},
    {"ratio 4 hard knee", kClean, false, -18, 4, 0, 60, -6, -9},
    {"punch ratio 4 hard knee", kPunch, false, -18, 4, 0, 60, -6, -9},
    {"soft knee centre", kClean, false, -18, 4, 6, 60, -18, -9.0f / 16.0f},
    {"soft knee lower edge", kClean, false, -18, 4, 6, 60, -21, 0},
    {"soft knee upper edge", kClean, false, -18, 4, 6, 60, -15, -2.25f},
    {"soft knee above", kClean, false, -18, 4, 6, 60, -6, -9},
    {"opto widens knee by 4", kOpto, false, -18, 4, 2, 60, -18, -9.0f / 16.0f},
    {"opto knee capped at 24, centre", kOpto, false, -18, 4, 22, 60, -18, -2.25f},
    {"opto knee capped at 24, near edge", kOpto, false, -18, 4, 22, 60, -29.5, -0.00390625f},
    {"opto knee capped at 24, above", kOpto, false, -18, 4, 22, 60, -6, -9},
    {"fet narrows knee to 40 %, centre", kFet, false, -18, 4, 2, 60, -18, -0.075f},
    {"fet narrowed knee, upper edge", kFet, false, -18, 4, 2, 60, -17.6, -0.3f},
    {"fet narrowed knee, lower edge", kFet, false, -18, 4, 2, 60, -18.4, 0},
    {"all buttons is 20:1", kFet, true, -18, 2, 6, 60, -12, -5.7f},
    {"all buttons is a hard knee", kFet, true, -18, 2, 6, 60, -18, 0},
    {"all buttons just above", kFet, true, -18, 2, 6, 60, -17, -0.95f},
    {"range 36 limits depth", kPunch, false, -70, 20, 0, 36, 0, -36},
    {"range caps at 60", kPunch, false, -70, 20, 0, 100, 0, -60},
    {"range 0 disables", kPunch, false, -70, 20, 0, 0, 0, 0},
    {"negative range disables", kPunch, false, -70, 20, 0, -3, 0, 0},
    {"NaN range leaves depth unlimited", kPunch, false, -70, 20, 0, kNaN, 0, -66.5f},
};

TEST(DetectorCurve, SettledReductionFollowsTheStaticCurve) {
    for (const CurveCase& c : kCurveCases) {
        SCOPED_TRACE(c.name);
        BlockSettings s;
        s.style = c.style;
        s.all_btn = c.all_btn;
        s.thresh = c.thresh;
        s.ratio = c.ratio;
        s.knee = c.knee;
        s.range = c.range;
        s.attack_ms = 0;
        s.sample_rate = kRate;
        s = with_coefficients(s);
        DetectorState st;
        const float out = settle(st, input_for_level(c.level_db, c.style), s);
        EXPECT_NEAR(out, c.expected_db, 2e-3f);
        EXPECT_LE(out, 0.0f);
    }
}

TEST(DetectorCurve, FetLevelIncludesItsOwnOutput) {
    BlockSettings s = settings_for(kFet);
    s.knee = 0;
    s = with_coefficients(s);
    DetectorState st;
    // No sidechain at all: the 35 % share of the last output alone reads -6 dB.
    const float feedback = from_db(-6) / 0.35f;
    float out = 0;
    for (int i = 0; i < samples_for_seconds(1.0); ++i) {
        st.feedback = feedback;
        out = detector_step(st, 0.0f, s);
    }
    EXPECT_NEAR(out, -9.0f, 2e-3f);
}

TEST(DetectorCurve, NanInputCountsAsSilenceAndClearsTheMeanSquare) {
    BlockSettings s = settings_for(kClean);
    s.knee = 0;
    s.attack_ms = 0;
    s = with_coefficients(s);
    DetectorState st;
    EXPECT_EQ(detector_step(st, kNaN, s), 0.0f);  // NaN level counts as silence
    EXPECT_EQ(st.mean_square, 0.0f) << "a mean square a NaN reached starts again from silence";
    EXPECT_NEAR(settle(st, from_db(-6), s), -9.0f, 2e-3f);
}

struct HoldCase {
    float fs;
    float hold_ms;
    int expected_samples;
};

// Drives a deepening reduction, drops to silence and counts how long the
// reduction stays put before it starts to recover.
TEST(DetectorBallistics, AttackThenHoldThenRelease) {
    const HoldCase cases[] = {
        {48000, 250, 12000}, {48000, 400, 12000}, {48000, 125, 6000}, {48000, 0, 0}, {4000, 250, 2000},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fs " << c.fs << " hold " << c.hold_ms);
        BlockSettings s;
        s.style = kPunch;
        s.knee = 0;
        s.attack_ms = 10;
        s.release_ms = 100;
        s.hold_ms = c.hold_ms;
        s.sample_rate = c.fs;
        s = with_coefficients(s);
        DetectorState st;

        // Full scale at -18 dB threshold, 4:1: the target is -13.5 dB.
        EXPECT_FLOAT_EQ(detector_step(st, 1.0f, s), (1.0f - s.c_attack) * -13.5f);
        for (int i = 1; i < 100; ++i) {
            const float before = st.env;
            detector_step(st, 1.0f, s);
            ASSERT_LT(st.env, before) << "still attacking at sample " << i;
            ASSERT_EQ(st.slow, st.env);  // the slow companion deepens with the attack too
        }

        const float held = st.env;
        int held_samples = 0;
        const int give_up = 2 * c.expected_samples + 1;
        while (detector_step(st, 0.0f, s) == held && held_samples <= give_up) ++held_samples;
        EXPECT_EQ(held_samples, c.expected_samples);
        EXPECT_FLOAT_EQ(st.env, s.c_release * held);
    }
}

TEST(DetectorBallistics, ReleaseRecoversToZeroAndFlushes) {
    BlockSettings s = settings_for(kPunch);
    DetectorState st;
    settle(st, 1.0f, s, 0.2);
    ASSERT_LT(st.env, -10.0f);
    EXPECT_EQ(settle(st, 0.0f, s, 2.0), 0.0f);
    EXPECT_LT(st.slow, -0.1f);  // the slow companion takes its own 650 ms
    settle(st, 0.0f, s, 12.0);
    EXPECT_EQ(st.env, 0.0f);
    EXPECT_EQ(st.slow, 0.0f);
}

struct AutoReleaseCase {
    float slow;
    float expected_p;
};

TEST(DetectorBallistics, AutoReleaseMovesFromHalfReleaseTowardSlow) {
    const AutoReleaseCase cases[] = {{0, 0.25f}, {-9, 0.625f}, {-18, 1}, {-30, 1}};
    BlockSettings s;
    s.style = kPunch;
    s.release_ms = 10;
    s.auto_rel = true;
    s.sample_rate = kRate;
    s = with_coefficients(s);
    const float fast = s.c_release * s.c_release;
    for (const AutoReleaseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "slow " << c.slow);
        DetectorState st;
        st.env = -10;
        st.slow = c.slow;
        detector_step(st, 0.0f, s);  // silence: release toward 0
        EXPECT_NEAR(st.env / -10.0f, fast + c.expected_p * (s.c_slow - fast), 1e-6f);
    }

    s.auto_rel = false;
    DetectorState st;
    st.env = -10;
    st.slow = -30;
    detector_step(st, 0.0f, s);
    EXPECT_NEAR(st.env / -10.0f, s.c_release, 1e-6f);
}

TEST(DetectorBallistics, OptoReleaseIsHeldBackBySlowEnvelope) {
    BlockSettings s;
    s.style = kOpto;
    s.knee = 0;
    s.release_ms = 10;
    s.sample_rate = kRate;
    s = with_coefficients(s);
    DetectorState opto;
    settle(opto, 0.5f, s, 2.0);
    ASSERT_LT(opto.slow, -5.0f);

    BlockSettings punch_settings = s;
    punch_settings.style = kPunch;
    punch_settings = with_coefficients(punch_settings);
    DetectorState punch;
    settle(punch, 0.5f, punch_settings, 2.0);

    // Past the RMS decay the release can never get above 30 % of `slow`.
    settle(opto, 0.0f, s, 0.1);
    settle(punch, 0.0f, punch_settings, 0.1);
    for (int i = 0; i < samples_for_seconds(0.4); ++i) {
        const float out = detector_step(opto, 0.0f, s);
        ASSERT_LE(out, 0.3f * opto.slow + 1e-5f) << "sample " << i;
        detector_step(punch, 0.0f, punch_settings);
    }
    EXPECT_LT(opto.env, -1.0f);
    EXPECT_EQ(punch.env, 0.0f);  // same release time, no blend: long recovered
}

TEST(DetectorSplit, SteadyLevelReportsOnlyAsSustain) {
    for (uint8_t split : {uint8_t{kTransient}, uint8_t{kSustain}}) {
        SCOPED_TRACE(testing::Message() << "split " << int(split));
        BlockSettings s = settings_for(kPunch);
        s.knee = 0;
        s.split = split;
        s = with_coefficients(s);
        DetectorState st;
        const float out = settle(st, 0.5f, s, 2.0);
        EXPECT_NEAR(st.env, -8.9845f, 1e-3f);  // the unweighted reduction is kept
        // Single-precision followers stall a hair apart, so k stays just above 0.
        EXPECT_NEAR(out, split == kTransient ? 0.0f : st.env, 1e-2f);
    }
}

TEST(DetectorSplit, SineOnsetIsTransientThenSustains) {
    BlockSettings s = settings_for(kPunch);
    s.knee = 0;
    s.attack_ms = 1;
    DetectorState full, transient, sustain;
    BlockSettings full_s = with_coefficients(s);
    s.split = kTransient;
    BlockSettings transient_s = with_coefficients(s);
    s.split = kSustain;
    BlockSettings sustain_s = with_coefficients(s);

    const int n = samples_for_seconds(2.0);
    for (int i = 0; i < n; ++i) {
        const float x = 0.5f * std::sin(2.0f * 3.14159265f * 1000.0f * static_cast<float>(i) / kRate);
        const float reference = detector_step(full, x, full_s);
        const float t = detector_step(transient, x, transient_s);
        const float u = detector_step(sustain, x, sustain_s);
        ASSERT_EQ(transient.env, full.env);
        ASSERT_NEAR(t + u, reference, 1e-4f);
        if (i > 0 && i < 48) {
            ASSERT_EQ(t, reference) << "onset sample " << i;
        }
        if (i == n - 1) {
            ASSERT_LT(reference, -8.0f);
            // The followers of a steady sine settle close together: most of
            // the reduction now counts as sustain.
            EXPECT_GT(t, 0.2f * reference);
            EXPECT_LT(u, 0.8f * reference);
        }
    }
    EXPECT_EQ(full.trans_fast, 0.0f);  // Full leaves the followers alone
}

struct AttackCase {
    uint8_t style;
    bool all_btn;
    float atk_ms;
    double expected_ms;
};

double expected_coefficient(double tau_seconds, double fs) { return std::exp(-1.0 / (tau_seconds * fs)); }

TEST(DetectorCoefficients, AttackTimeScaledAndClampedPerStyle) {
    const AttackCase cases[] = {
        {kClean, false, 0, 0.1},   {kClean, false, 20, 20},   {kClean, false, 500, 100},
        {kPunch, false, 0, 0.5},   {kPunch, false, 10, 12.5}, {kPunch, false, 200, 120},
        {kOpto, false, 0, 11.2},   {kOpto, false, 20, 28},    {kOpto, false, 200, 150},
        {kFet, false, 0, 0.05},    {kFet, false, 10, 3.5},    {kFet, false, 200, 50},
        {kFet, true, 10, 1.5},     {kFet, true, 500, 50},     {7, false, 500, 100},
    };
    for (const AttackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " all " << c.all_btn << " atk "
                                        << c.atk_ms);
        BlockSettings s;
        s.style = c.style;
        s.all_btn = c.all_btn;
        s.attack_ms = c.atk_ms;
        s.sample_rate = kRate;
        compute_coefficients(s);
        EXPECT_NEAR(s.c_attack, expected_coefficient(c.expected_ms / 1000, kRate), 1e-6);
    }
}

TEST(DetectorCoefficients, ReleaseTimeClampedForEveryStyle) {
    const struct {
        float rel_ms;
        double expected_ms;
    } cases[] = {{5, 10}, {120, 120}, {2000, 1000}};
    for (uint8_t style : {kClean, kPunch, kOpto, kFet}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "style " << int(style) << " rel " << c.rel_ms);
            BlockSettings s;
            s.style = style;
            s.release_ms = c.rel_ms;
            s.sample_rate = kRate;
            compute_coefficients(s);
            EXPECT_NEAR(s.c_release, expected_coefficient(c.expected_ms / 1000, kRate), 1e-6);
        }
    }
}

TEST(DetectorCoefficients, TimesInMillisecondsAreDividedByAThousand) {
    // Dividing and multiplying by 0.001 differ in the last bit for some
    // times; the coefficient follows the division, bit for bit.
    for (int step = 1000; step <= 100000; step += 7) {
        const float ms = float(step) / 1000.0f;
        BlockSettings s;
        s.attack_ms = ms;
        s.release_ms = ms + 10.0f;
        s.sample_rate = kRate;
        compute_coefficients(s);
        ASSERT_EQ(s.c_attack, std::exp(-1.0f / ((ms / 1000.0f) * kRate))) << "attack " << ms;
        ASSERT_EQ(s.c_release, std::exp(-1.0f / ((s.release_ms / 1000.0f) * kRate))) << "release " << s.release_ms;
    }
}

TEST(DetectorCoefficients, InputsNameEverythingTheyDependOn) {
    // Settings with the same inputs keep the last block's coefficients, so
    // equal inputs must mean equal coefficients, and any change that moves
    // a coefficient must show in the inputs.
    const struct {
        const char* name;
        void (*change)(BlockSettings&);
        bool moves_coefficients;
    } cases[] = {
        {"nothing", [](BlockSettings&) {}, false},
        {"threshold, ratio, knee, range",
         [](BlockSettings& s) {
             s.thresh = -30;
             s.ratio = 8;
             s.knee = 0;
             s.range = 6;
         },
         false},
        {"hold, split, auto release",
         [](BlockSettings& s) {
             s.hold_ms = 50;
             s.split = kTransient;
             s.auto_rel = true;
         },
         false},
        {"attack", [](BlockSettings& s) { s.attack_ms = 3; }, true},
        {"release", [](BlockSettings& s) { s.release_ms = 300; }, true},
        {"rate", [](BlockSettings& s) { s.sample_rate = 96000; }, true},
        {"style", [](BlockSettings& s) { s.style = kOpto; }, true},
        {"all buttons", [](BlockSettings& s) { s.all_btn = true; }, true},
    };
    const BlockSettings previous = settings_for(kFet);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockSettings s = previous;
        c.change(s);
        compute_coefficients(s);
        const bool same_coefficients = std::memcmp(&s.c_rms_clean, &previous.c_rms_clean, 11 * sizeof(float)) == 0;
        EXPECT_EQ(same_coefficients, !c.moves_coefficients);
        EXPECT_EQ(coefficient_inputs(s) == coefficient_inputs(previous), !c.moves_coefficients);
    }
    BlockSettings unknown_rate = previous;
    unknown_rate.sample_rate = kNaN;
    EXPECT_NE(coefficient_inputs(unknown_rate), coefficient_inputs(unknown_rate)) << "a NaN rate always computes";
}

TEST(DetectorCoefficients, FixedTimeConstantsUseRateOfAtLeast8000) {
    const struct {
        float BlockSettings::*field;
        double tau;
    } fixed[] = {
        {&BlockSettings::c_rms_clean, 0.005},   {&BlockSettings::c_rms_opto, 0.015},
        {&BlockSettings::c_slow, 0.65},         {&BlockSettings::c_tr_fast_up, 0.003},
        {&BlockSettings::c_tr_fast_down, 0.025}, {&BlockSettings::c_tr_slow_up, 0.04},
        {&BlockSettings::c_tr_slow_down, 0.18}, {&BlockSettings::c_loud, 0.4},
        {&BlockSettings::c_match, 0.05},
    };
    const struct {
        float given;
        double effective;
    } rates[] = {{48000, 48000}, {44100, 44100}, {8000, 8000}, {4000, 8000}, {0, 8000}, {kNaN, 8000}};
    for (const auto& rate : rates) {
        BlockSettings s;
        s.sample_rate = rate.given;
        s.release_ms = 100;
        compute_coefficients(s);
        SCOPED_TRACE(testing::Message() << "rate " << rate.given);
        for (const auto& f : fixed) {
            EXPECT_NEAR(s.*f.field, expected_coefficient(f.tau, rate.effective), 1e-6);
        }
        EXPECT_NEAR(s.c_release, expected_coefficient(0.1, rate.effective), 1e-6);
    }
}

}  // namespace
}  // namespace veltrano
