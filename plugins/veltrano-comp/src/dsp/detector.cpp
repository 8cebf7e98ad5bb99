#include "dsp/detector.h"

#include <algorithm>
#include <cmath>

namespace veltrano {
namespace {

// Every time constant is taken at no less than this rate, so a bogus host rate
// cannot make the one-pole coefficients degenerate.
constexpr float kMinSampleRateHz = 8000.0f;

// Fixed time constants, seconds.
constexpr float kCleanRmsTau = 0.005f;
constexpr float kOptoRmsTau = 0.015f;
constexpr float kSlowTau = 0.65f;
constexpr float kTransFastUpTau = 0.003f;
constexpr float kTransFastDownTau = 0.025f;
constexpr float kTransSlowUpTau = 0.04f;
constexpr float kTransSlowDownTau = 0.18f;
constexpr float kLoudnessTau = 0.4f;
constexpr float kMatchGlideTau = 0.05f;

// User time limits, milliseconds.
constexpr float kMinReleaseMs = 10.0f;
constexpr float kMaxReleaseMs = 1000.0f;
constexpr float kMaxHoldMs = 250.0f;
constexpr float kMsToSeconds = 0.001f;

constexpr float kLevelFloor = 1e-6f;  // -120 dB
constexpr float kMeanSquareFlush = 1e-24f;
constexpr float kFollowerFlush = 1e-12f;
constexpr float kEnvelopeFlushDb = 1e-6f;
constexpr float kHardKneeHalfWidthDb = 0.01f;
constexpr float kMaxRangeDb = 60.0f;

// Opto reads a full-scale sine's RMS as its peak.
constexpr float kSqrt2 = 1.4142135f;
constexpr float kOptoKneeWideningDb = 4.0f;
constexpr float kOptoMaxKneeDb = 24.0f;
constexpr float kOptoSlowBlend = 0.3f;

// FET listens partly to its own output.
constexpr float kFetInputWeight = 0.65f;
constexpr float kFetFeedbackWeight = 0.35f;
constexpr float kFetKneeScale = 0.4f;
constexpr float kAllButtonsRatio = 20.0f;

// Program-dependent release: sustained reduction of this depth or more moves
// the release all the way to the slow coefficient.
constexpr float kAutoReleaseFullDepthDb = -18.0f;

constexpr float kTransientGain = 2.2f;
constexpr float kTransientEpsilon = 1e-5f;

inline float block_rate(float sample_rate) {
    // Written so that a NaN rate also falls back to the minimum.
    return sample_rate >= kMinSampleRateHz ? sample_rate : kMinSampleRateHz;
}

inline float one_pole(float tau_seconds, float fs) { return std::exp(-1.0f / (tau_seconds * fs)); }

float attack_time_ms(const BlockSettings& s) {
    const float a = s.attack_ms;
    switch (s.style) {
        case kPunch: return std::min(120.0f, std::max(0.5f, 1.25f * a));
        case kOpto: return std::min(150.0f, 1.4f * std::max(a, 8.0f));
        case kFet: {
            const float scale = s.all_btn ? 0.15f : 0.35f;
            return std::min(50.0f, std::max(0.05f, scale * a));
        }
        default: return std::min(100.0f, std::max(0.1f, a));
    }
}

float release_time_ms(const BlockSettings& s) {
    return std::min(kMaxReleaseMs, std::max(kMinReleaseMs, s.release_ms));
}

inline float hold_samples(const BlockSettings& s) {
    return std::min(kMaxHoldMs, std::max(0.0f, s.hold_ms)) * kMsToSeconds * block_rate(s.sample_rate);
}

struct LevelLaw {
    float level_db;
    float ratio;
    float knee_db;
};

inline float flush_below(float v, float limit) { return std::fabs(v) < limit ? 0.0f : v; }

inline float to_db(float level) {
    // A NaN level counts as the floor, like silence.
    const float floored = level > kLevelFloor ? level : kLevelFloor;
    return 20.0f * std::log10(floored);
}

inline LevelLaw measure_level(DetectorState& st, float x, const BlockSettings& s) {
    const float magnitude = std::fabs(x);
    switch (s.style) {
        case kPunch: return {to_db(magnitude), s.ratio, s.knee};
        case kOpto: {
            st.mean_square = flush_below(s.c_rms_opto * st.mean_square + (1.0f - s.c_rms_opto) * x * x,
                                         kMeanSquareFlush);
            const float knee = std::min(s.knee + kOptoKneeWideningDb, kOptoMaxKneeDb);
            return {to_db(std::sqrt(st.mean_square) * kSqrt2), s.ratio, knee};
        }
        case kFet: {
            const float level = kFetInputWeight * magnitude + kFetFeedbackWeight * std::fabs(st.feedback);
            if (s.all_btn) return {to_db(level), kAllButtonsRatio, 0.0f};
            return {to_db(level), s.ratio, std::max(kFetKneeScale * s.knee, 0.0f)};
        }
        default: {
            st.mean_square = flush_below(s.c_rms_clean * st.mean_square + (1.0f - s.c_rms_clean) * x * x,
                                         kMeanSquareFlush);
            const float rms = std::sqrt(st.mean_square);
            // A NaN RMS loses the comparison, leaving the peak.
            return {to_db(rms > magnitude ? rms : magnitude), s.ratio, s.knee};
        }
    }
}

inline float static_gain(const LevelLaw& law, float thresh, float range) {
    const float over = law.level_db - thresh;
    const float slope = 1.0f - 1.0f / std::max(law.ratio, 1.0f);
    const float half_knee = std::max(law.knee_db, 0.0f) * 0.5f;
    float gain;
    if (half_knee > kHardKneeHalfWidthDb) {
        if (over <= -half_knee) {
            gain = 0.0f;
        } else if (over >= half_knee) {
            gain = -slope * over;
        } else {
            const float into_knee = over + half_knee;
            gain = -slope * into_knee * into_knee / (2.0f * law.knee_db);
        }
    } else {
        gain = over <= 0.0f ? 0.0f : -slope * over;
    }
    const float floor = -std::min(std::max(range, 0.0f), kMaxRangeDb);
    // A NaN floor loses the comparison and leaves the gain unlimited.
    return gain < floor ? floor : gain;
}

inline float release_coefficient(const DetectorState& st, const BlockSettings& s) {
    if (!s.auto_rel) return s.c_release;
    const float sustained = std::clamp(st.slow / kAutoReleaseFullDepthDb, 0.0f, 1.0f);
    const float p = std::clamp((sustained * 1.35f + 0.45f) / 1.8f, 0.0f, 1.0f);
    const float fast = s.c_release * s.c_release;
    return fast + p * (s.c_slow - fast);
}

inline float follow(float follower, float a, float c_up, float c_down) {
    const float c = a > follower ? c_up : c_down;
    return flush_below(c * follower + (1.0f - c) * a, kFollowerFlush);
}

inline float transient_amount(DetectorState& st, float x, const BlockSettings& s) {
    const float a = std::fabs(x);
    st.trans_fast = follow(st.trans_fast, a, s.c_tr_fast_up, s.c_tr_fast_down);
    st.trans_slow = follow(st.trans_slow, a, s.c_tr_slow_up, s.c_tr_slow_down);
    const float excess = std::max(st.trans_fast - st.trans_slow, 0.0f);
    return std::clamp(excess / (st.trans_fast + kTransientEpsilon) * kTransientGain, 0.0f, 1.0f);
}

}  // namespace

void compute_coefficients(BlockSettings& s) {
    const float fs = block_rate(s.sample_rate);
    s.c_rms_clean = one_pole(kCleanRmsTau, fs);
    s.c_rms_opto = one_pole(kOptoRmsTau, fs);
    s.c_attack = one_pole(attack_time_ms(s) * kMsToSeconds, fs);
    s.c_release = one_pole(release_time_ms(s) * kMsToSeconds, fs);
    s.c_slow = one_pole(kSlowTau, fs);
    s.c_tr_fast_up = one_pole(kTransFastUpTau, fs);
    s.c_tr_fast_down = one_pole(kTransFastDownTau, fs);
    s.c_tr_slow_up = one_pole(kTransSlowUpTau, fs);
    s.c_tr_slow_down = one_pole(kTransSlowDownTau, fs);
    s.c_loud = one_pole(kLoudnessTau, fs);
    s.c_match = one_pole(kMatchGlideTau, fs);
}

float detector_step(DetectorState& st, float x, const BlockSettings& s) {
    const float target = static_gain(measure_level(st, x, s), s.thresh, s.range);
    const float r = release_coefficient(st, s);

    const float slow_c = st.slow > target ? s.c_attack : s.c_slow;
    st.slow = slow_c * st.slow + (1.0f - slow_c) * target;

    float out;
    if (st.env > target) {
        st.env = s.c_attack * st.env + (1.0f - s.c_attack) * target;
        st.hold_count = hold_samples(s);
        out = st.env;
    } else if (st.hold_count > 0.0f) {
        st.hold_count -= 1.0f;
        out = st.env;
    } else {
        float e = r * st.env + (1.0f - r) * target;
        if (s.style == kOpto) e = (1.0f - kOptoSlowBlend) * e + kOptoSlowBlend * st.slow;
        st.env = e;
        out = e;
    }

    if (std::fabs(out) < kEnvelopeFlushDb) {
        st.env = 0.0f;
        out = 0.0f;
    }
    st.slow = flush_below(st.slow, kEnvelopeFlushDb);

    if (s.split == kTransient || s.split == kSustain) {
        const float k = transient_amount(st, x, s);
        out *= s.split == kTransient ? k : 1.0f - k;
    }
    return out;
}

}  // namespace veltrano
