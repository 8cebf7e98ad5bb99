// The compressor's static curve: the gain the detector aims for at a steady
// level, shared by the detector and the editor's transfer display so that the
// curve drawn is the curve applied; below it, its vector forms, which the
// fast engine applies.

#ifndef VELTRANO_DSP_STATIC_CURVE_H
#define VELTRANO_DSP_STATIC_CURVE_H

#include <algorithm>

namespace veltrano::kernel {

// A knee this narrow or narrower is a hard knee, dB either side of the threshold.
constexpr float kHardKneeHalfWidthDb = 0.01f;

// 1 - 1 / max(ratio, 1): the share of the overshoot that is taken away.
inline float ratio_slope(float ratio) { return 1.0f - 1.0f / std::max(ratio, 1.0f); }

// The gain in dB (0 or below) for a level `over` dB above the threshold, with
// a knee `knee_width` dB wide (`half_knee` each side) bending it quadratically.
inline float static_gain(float over, float slope, float half_knee, float knee_width) {
    // A ratio of 1 or less takes nothing away at any level, an infinite one
    // included (0 x inf would be NaN and stick in the envelope).
    if (!(slope > 0.0f)) return 0.0f;
    if (half_knee <= kHardKneeHalfWidthDb) return over <= 0.0f ? 0.0f : -slope * over;
    if (over <= -half_knee) return 0.0f;
    if (over >= half_knee) return -slope * over;
    const float into_knee = over + half_knee;
    return -slope * into_knee * into_knee / (2.0f * knee_width);
}

// The gain limited to the range's floor; a NaN floor loses the comparison
// and leaves the gain unlimited.
inline float limited_gain(float gain, float floor_db) { return gain < floor_db ? floor_db : gain; }

}  // namespace veltrano::kernel

#endif  // VELTRANO_DSP_STATIC_CURVE_H

// The vector forms, once per instruction set where the fast engine includes
// this after Highway (Highway's guard for per-target code).
#if defined(HWY_NAMESPACE) && (defined(VELTRANO_DSP_STATIC_CURVE_VECTOR) == defined(HWY_TARGET_TOGGLE))
#ifdef VELTRANO_DSP_STATIC_CURVE_VECTOR
#undef VELTRANO_DSP_STATIC_CURVE_VECTOR
#else
#define VELTRANO_DSP_STATIC_CURVE_VECTOR
#endif
HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// ratio_slope for vectors of any width.
template <class DT, class VT>
HWY_INLINE VT ratio_slope(DT d, VT ratio) {
    const VT one = hn::Set(d, 1.0f);
    return hn::Sub(one, hn::Div(one, hn::Max(ratio, one)));
}

// static_gain and limited_gain for vectors of any width, with the same
// operations but for the knee: a product, not the quotient, one rounding
// apart and a division's latency shorter on FET's serial chain.
template <class DT, class VT>
HWY_INLINE VT static_gain(DT d, VT over, VT slope, float half_knee, float knee_width, float floor_db) {
    const VT zero = hn::Zero(d), h = hn::Set(d, half_knee);
    const VT linear = hn::Mul(hn::Neg(slope), over);
    VT gain;
    if (half_knee <= kernel::kHardKneeHalfWidthDb) {
        gain = hn::IfThenElse(hn::Le(over, zero), zero, linear);
    } else {
        const VT into = hn::Add(over, h);
        const VT bend = hn::Mul(hn::Mul(hn::Mul(hn::Neg(slope), into), into), hn::Set(d, 1.0f / (2.0f * knee_width)));
        gain = hn::IfThenElse(hn::Le(over, hn::Neg(h)), zero, hn::IfThenElse(hn::Ge(over, h), linear, bend));
    }
    gain = hn::IfThenElseZero(hn::Gt(slope, zero), gain);  // a ratio of 1 takes nothing, even from inf
    const VT floor = hn::Set(d, floor_db);
    return hn::IfThenElse(hn::Lt(gain, floor), floor, gain);
}

// The curve in the form of FET's serial chain, its constants held in
// registers: the gain from `into`, the level over the threshold plus the
// half knee (the hard knee: no half knee), at the sample's -slope, as short
// a chain as the law allows. The slope is a ratio's, 0 or above.
template <class DT>
struct IntoCurve {
    using VT = hn::Vec<DT>;
    VT floor, knee_top, neg_half_knee, bend_scale, per_knee;
    bool soft;

    IntoCurve(DT d, float half_knee, float knee_width, float floor_db)
        : floor(hn::Set(d, floor_db)),
          knee_top(hn::Set(d, 2.0f * half_knee)),
          neg_half_knee(hn::Set(d, -half_knee)),
          bend_scale(hn::Set(d, half_knee > 0.0f ? 1.0f / (2.0f * knee_width) : 0.0f)),
          per_knee(hn::Set(d, half_knee > kernel::kHardKneeHalfWidthDb ? 1.0f / knee_width : 0.0f)),
          soft(half_knee > kernel::kHardKneeHalfWidthDb) {}

    // What `into` adds to the level over the threshold.
    float half_knee_offset(float half_knee) const { return soft ? half_knee : 0.0f; }

    HWY_INLINE VT gain(DT d, VT into, VT neg_slope) const {
        const VT zero = hn::Zero(d);
        VT g;
        if (soft) {
            const VT linear = hn::MulAdd(neg_slope, into, hn::Mul(neg_slope, neg_half_knee));
            const VT bend = hn::Mul(hn::Mul(into, into), hn::Mul(neg_slope, bend_scale));
            g = hn::IfThenElse(hn::Le(into, zero), zero, hn::IfThenElse(hn::Ge(into, knee_top), linear, bend));
        } else {
            g = hn::IfThenElse(hn::Le(into, zero), zero, hn::Mul(neg_slope, into));
        }
        return hn::Max(g, floor);
    }

    // The share of the slope the curve's own slope is at `into`: 0 below
    // the knee, rising through it, 1 above.
    HWY_INLINE VT steepness(DT d, VT into) const {
        const VT zero = hn::Zero(d), one = hn::Set(d, 1.0f);
        return soft ? hn::Min(hn::Max(hn::Mul(into, per_knee), zero), one) : hn::IfThenElseZero(hn::Gt(into, zero), one);
    }
};

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
