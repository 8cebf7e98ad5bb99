// The detector step in its inlinable form. Everything that only depends on
// the block's settings is worked out once per block into `DetectorBlock`, and
// the character is a template argument, so the sample loop of the output
// stage carries no per-sample dispatch. Every value is computed with exactly
// the operations, operands and order of the plain step: hoisting a constant
// or reusing a result for an unchanged input leaves every bit of the output
// as it was.

#ifndef VELTRANO_DSP_DETECTOR_KERNEL_H
#define VELTRANO_DSP_DETECTOR_KERNEL_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/engine_types.h"
#include "dsp/flush.h"
#include "dsp/static_curve.h"

namespace veltrano::kernel {

constexpr float kMaxHoldMs = 250.0f;
constexpr float kMsToSeconds = 0.001f;

constexpr float kLevelFloor = 1e-6f;  // -120 dB
constexpr float kMeanSquareFlush = 1e-24f;
constexpr float kFollowerFlush = 1e-12f;
constexpr float kEnvelopeFlushDb = 1e-6f;
constexpr float kMaxRangeDb = 60.0f;

// The sine RMS law reads a full-scale sine's RMS as its peak.
constexpr float kSqrt2 = 1.4142135f;

// The own-output law listens partly to the last output.
constexpr float kFetInputWeight = 0.65f;
constexpr float kFetFeedbackWeight = 0.35f;

// Program-dependent release: sustained reduction of this depth or more moves
// the release all the way to the slow coefficient. The share of the way is
// (sustained × kAutoReleaseSustainedWeight + kAutoReleaseBase) / kAutoReleaseSpan.
constexpr float kAutoReleaseFullDepthDb = -18.0f;
constexpr float kAutoReleaseSustainedWeight = 1.35f;
constexpr float kAutoReleaseBase = 0.45f;
constexpr float kAutoReleaseSpan = 1.8f;

constexpr float kTransientGain = 2.2f;
constexpr float kTransientEpsilon = 1e-5f;


// Remembers the last result of a costly pure function of one float and
// recomputes only when the argument's bits change. A NaN argument never
// matches and is always recomputed.
struct Memo {
    uint32_t key = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
    float value = 0.0f;

    template <typename F>
    float get(float x, F&& f) {
        const uint32_t bits = std::bit_cast<uint32_t>(x);
        if (bits != key) {
            key = bits;
            value = f(x);
        }
        return value;
    }
};

inline float to_db_of_floored(float floored) { return 20.0f * std::log10(floored); }

inline float floored_level(float level) {
    // A NaN level counts as the floor, like silence.
    return level > kLevelFloor ? level : kLevelFloor;
}

// The block-constant part of one detector's law, gain computer and ballistics.
struct DetectorBlock {
    float c_rms = 0, rms_gain = 0;  // the character's mean-square coefficient and 1 - it
    float knee_db = 0;              // the character's knee
    float half_knee = 0;
    bool fixed_ratio = false;       // FET with all buttons: 20:1 whatever the ratio
    float fixed_slope = 0;
    float floor_db = 0;             // deepest reduction, dB
    float c_attack = 0, attack_gain = 0;
    float c_slow = 0, slow_gain = 0;
    float c_release = 0, release_gain = 0;
    float fast_release = 0, fast_to_slow = 0;  // program-dependent release
    float hold_samples = 0;
    bool auto_rel = false;
    uint8_t split = kFull;
    float c_fast_up = 0, fast_up_gain = 0, c_fast_down = 0, fast_down_gain = 0;
    float c_slow_up = 0, slow_up_gain = 0, c_slow_down = 0, slow_down_gain = 0;
};

// The all-buttons mode's knee is hard.
inline float character_knee(const BlockSettings& s) {
    return all_buttons_of(s.style, s.all_btn) ? 0.0f : knee_db(character(s.style).knee, s.knee);
}

// Built in one initialisation: a default-constructed record filled field by
// field would be zeroed first, on every run.
inline DetectorBlock make_detector_block(const BlockSettings& s) {
    const float c_rms = s.style == kOpto ? s.c_rms_opto : s.c_rms_clean;
    const float knee_db = character_knee(s);
    const float fast_release = s.c_release * s.c_release;
    const AllButtonsMode* all_buttons = all_buttons_of(s.style, s.all_btn);
    return {
        .c_rms = c_rms,
        .rms_gain = 1.0f - c_rms,
        .knee_db = knee_db,
        .half_knee = std::max(knee_db, 0.0f) * 0.5f,
        .fixed_ratio = all_buttons != nullptr,
        .fixed_slope = all_buttons ? ratio_slope(all_buttons->ratio) : 0.0f,
        .floor_db = -std::min(std::max(s.range, 0.0f), kMaxRangeDb),
        .c_attack = s.c_attack,
        .attack_gain = 1.0f - s.c_attack,
        .c_slow = s.c_slow,
        .slow_gain = 1.0f - s.c_slow,
        .c_release = s.c_release,
        .release_gain = 1.0f - s.c_release,
        .fast_release = fast_release,
        .fast_to_slow = s.c_slow - fast_release,
        .hold_samples = std::min(kMaxHoldMs, std::max(0.0f, s.hold_ms)) * kMsToSeconds * engine_rate(s.sample_rate),
        .auto_rel = s.auto_rel,
        .split = s.split,
        .c_fast_up = s.c_tr_fast_up,
        .fast_up_gain = 1.0f - s.c_tr_fast_up,
        .c_fast_down = s.c_tr_fast_down,
        .fast_down_gain = 1.0f - s.c_tr_fast_down,
        .c_slow_up = s.c_tr_slow_up,
        .slow_up_gain = 1.0f - s.c_tr_slow_up,
        .c_slow_down = s.c_tr_slow_down,
        .slow_down_gain = 1.0f - s.c_tr_slow_down,
    };
}

// Per-detector results kept from one sample to the next within a run.
struct DetectorMemos {
    Memo level_db;  // 20 log10 of the floored level
};

// The level the laws that do not read their own output take from the
// detector input's magnitude and, for the RMS laws, the mean square.
template <uint8_t Style>
inline float open_loop_level(float magnitude, float mean_square) {
    constexpr LevelLaw kLaw = character(Style).level;
    static_assert(kLaw != LevelLaw::OwnOutput);
    if constexpr (kLaw == LevelLaw::Peak) {
        return magnitude;
    } else if constexpr (kLaw == LevelLaw::SineRms) {
        return std::sqrt(mean_square) * kSqrt2;
    } else {
        const float rms = std::sqrt(mean_square);
        // A NaN RMS loses the comparison, leaving the peak.
        return rms > magnitude ? rms : magnitude;
    }
}

// The level the character's law reads, before flooring; updates the mean
// square of the RMS laws.
template <uint8_t Style>
inline float measure_level(DetectorState& st, float x, const DetectorBlock& b) {
    constexpr LevelLaw kLaw = character(Style).level;
    const float magnitude = std::fabs(x);
    if constexpr (kLaw == LevelLaw::OwnOutput) {
        return kFetInputWeight * magnitude + kFetFeedbackWeight * std::fabs(st.feedback);
    } else {
        if constexpr (keeps_mean_square(Style))
            st.mean_square = flush_state(b.c_rms * st.mean_square + b.rms_gain * x * x, kMeanSquareFlush);
        return open_loop_level<Style>(magnitude, st.mean_square);
    }
}

// The static curve's gain, limited to the range.
inline float static_gain(float level_db, float thresh, float slope, const DetectorBlock& b) {
    return limited_gain(static_gain(level_db - thresh, slope, b.half_knee, b.knee_db), b.floor_db);
}

// One step of a one-pole envelope toward `target`: c × state + gain × target,
// gain = 1 - c.
inline float envelope_step(float c, float gain, float state, float target) { return c * state + gain * target; }

// The release step of a character whose release blends in the slow envelope.
template <uint8_t Style>
inline float blend_slow(float released, float slow) {
    constexpr float kSlowBlend = character(Style).slow_blend;
    if constexpr (kSlowBlend == 0.0f) return released;
    return (1.0f - kSlowBlend) * released + kSlowBlend * slow;
}

inline float release_coefficient(const DetectorState& st, const DetectorBlock& b) {
    const float sustained = std::clamp(st.slow / kAutoReleaseFullDepthDb, 0.0f, 1.0f);
    const float p = std::clamp((sustained * kAutoReleaseSustainedWeight + kAutoReleaseBase) / kAutoReleaseSpan, 0.0f, 1.0f);
    return b.fast_release + p * b.fast_to_slow;
}

inline float follow(float follower, float a, float c_up, float up_gain, float c_down, float down_gain) {
    const bool rising = a > follower;
    const float c = rising ? c_up : c_down;
    const float gain = rising ? up_gain : down_gain;
    return flush_state(c * follower + gain * a, kFollowerFlush);
}

inline float transient_amount(DetectorState& st, float x, const DetectorBlock& b) {
    const float a = std::fabs(x);
    st.trans_fast = follow(st.trans_fast, a, b.c_fast_up, b.fast_up_gain, b.c_fast_down, b.fast_down_gain);
    st.trans_slow = follow(st.trans_slow, a, b.c_slow_up, b.slow_up_gain, b.c_slow_down, b.slow_down_gain);
    const float excess = std::max(st.trans_fast - st.trans_slow, 0.0f);
    return std::clamp(excess / (st.trans_fast + kTransientEpsilon) * kTransientGain, 0.0f, 1.0f);
}

// The first half of a detector sample: the level the character's law reads,
// in dB. Depends on the detector's own past only through the RMS law's mean
// square (and, for FET, the last output), so a run of these can be computed
// ahead of the envelopes.
template <uint8_t Style>
inline float detector_level_db(DetectorState& st, float x, const DetectorBlock& b, DetectorMemos& memos) {
    return memos.level_db.get(floored_level(measure_level<Style>(st, x, b)), to_db_of_floored);
}

// The second half: gain computer, ballistics and split weighting, from the
// level in dB and the raw detector input x. `slope` is ratio_slope of this
// sample's ratio; the FET all-buttons law replaces it with its fixed 20:1.
// The target of a sample: the static curve's gain at the level in dB,
// limited to the range.
inline float detector_target(float level_db, float thresh, float slope, const DetectorBlock& b) {
    return static_gain(level_db, thresh, b.fixed_ratio ? b.fixed_slope : slope, b);
}

template <uint8_t Style>
inline float detector_envelope(DetectorState& st, float x, float level_db, float thresh, float slope,
                               const DetectorBlock& b) {
    const float target = detector_target(level_db, thresh, slope, b);
    float r = b.c_release;
    float release_gain = b.release_gain;
    if (b.auto_rel) {
        r = release_coefficient(st, b);
        release_gain = 1.0f - r;
    }

    const bool slow_attacks = st.slow > target;
    const float slow_c = slow_attacks ? b.c_attack : b.c_slow;
    const float slow_gain = slow_attacks ? b.attack_gain : b.slow_gain;
    st.slow = envelope_step(slow_c, slow_gain, st.slow, target);

    float out;
    if (st.env > target) {
        st.env = envelope_step(b.c_attack, b.attack_gain, st.env, target);
        st.hold_count = b.hold_samples;
        out = st.env;
    } else if (st.hold_count > 0.0f) {
        st.hold_count -= 1.0f;
        out = st.env;
    } else {
        const float e = blend_slow<Style>(envelope_step(r, release_gain, st.env, target), st.slow);
        st.env = e;
        out = e;
    }

    if (std::fabs(out) < kEnvelopeFlushDb) {
        st.env = 0.0f;
        out = 0.0f;
    }
    st.slow = flush_state(st.slow, kEnvelopeFlushDb);

    if (b.split == kTransient || b.split == kSustain) {
        const float k = transient_amount(st, x, b);
        out *= b.split == kTransient ? k : 1.0f - k;
    }
    return out;
}

// One whole detector sample; returns the gain reduction in dB.
template <uint8_t Style>
inline float detector_step(DetectorState& st, float x, float thresh, float slope, const DetectorBlock& b,
                           DetectorMemos& memos) {
    const float level_db = detector_level_db<Style>(st, x, b, memos);
    return detector_envelope<Style>(st, x, level_db, thresh, slope, b);
}

}  // namespace veltrano::kernel

#endif  // VELTRANO_DSP_DETECTOR_KERNEL_H

// The vector forms, once per instruction set where the fast engine includes
// this after Highway (Highway's guard for per-target code).
#if defined(HWY_NAMESPACE) && (defined(VELTRANO_DSP_DETECTOR_KERNEL_VECTOR) == defined(HWY_TARGET_TOGGLE))
#ifdef VELTRANO_DSP_DETECTOR_KERNEL_VECTOR
#undef VELTRANO_DSP_DETECTOR_KERNEL_VECTOR
#else
#define VELTRANO_DSP_DETECTOR_KERNEL_VECTOR
#endif
#include "dsp/static_curve.h"
HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// envelope_step and blend_slow for vectors of any width.
template <class VT>
HWY_INLINE VT envelope_step(VT c, VT gain, VT state, VT target) {
    return hn::Add(hn::Mul(c, state), hn::Mul(gain, target));
}
template <uint8_t Style, class DT, class VT>
HWY_INLINE VT blend_slow(DT d, VT released, VT slow) {
    constexpr float kSlowBlend = character(Style).slow_blend;
    if constexpr (kSlowBlend == 0.0f) return released;
    return hn::Add(hn::Mul(hn::Set(d, 1.0f - kSlowBlend), released), hn::Mul(hn::Set(d, kSlowBlend), slow));
}

// release_coefficient for vectors of any width, from the slow envelope.
template <class DT, class VT>
HWY_INLINE VT release_coefficient(DT d, VT slow, VT fast_release, VT fast_to_slow) {
    const VT zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    const auto unit = [&](VT v) { return hn::Min(hn::Max(v, zero), one); };
    const VT sustained = unit(hn::Div(slow, hn::Set(d, kernel::kAutoReleaseFullDepthDb)));
    const VT weighted = hn::Add(hn::Mul(sustained, hn::Set(d, kernel::kAutoReleaseSustainedWeight)),
                                hn::Set(d, kernel::kAutoReleaseBase));
    return hn::Add(fast_release, hn::Mul(unit(hn::Div(weighted, hn::Set(d, kernel::kAutoReleaseSpan))), fast_to_slow));
}

// detector_target for vectors of any width.
template <class DT, class VT>
HWY_INLINE VT detector_target(DT d, const kernel::DetectorBlock& b, VT level_db, VT thresh, VT slope) {
    if (b.fixed_ratio) slope = hn::Set(d, b.fixed_slope);
    return static_gain(d, hn::Sub(level_db, thresh), slope, b.half_knee, b.knee_db, b.floor_db);
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
