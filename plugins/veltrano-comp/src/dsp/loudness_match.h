// The loudness match's target and glide, shared by both engines; below them,
// the target's vector form.

#ifndef VELTRANO_DSP_LOUDNESS_MATCH_H
#define VELTRANO_DSP_LOUDNESS_MATCH_H

#include <algorithm>
#include <cmath>

namespace veltrano::kernel {

constexpr float kLoudnessFlush = 1e-24f;
constexpr float kLoudnessFloor = 1e-7f;  // below this a mean square is too quiet to match
constexpr float kMinMatchGain = 0.125f;
constexpr float kMaxMatchGain = 8.0f;

// The gain that levels the output to the input: 1 unless matching is on and
// both are audible.
inline float match_target(float in_ms, float out_ms, bool loud_match) {
    if (loud_match && in_ms > kLoudnessFloor && out_ms > kLoudnessFloor)
        return std::clamp(std::sqrt(in_ms / out_ms), kMinMatchGain, kMaxMatchGain);
    return 1.0f;  // also for a silent output
}

// One step of the match gain's glide toward `target`, in double precision so
// that it never stalls short of it: a tiny difference in the past stays a
// tiny difference in the gain. A gain of 0 or below (a state never reset)
// counts as unity.
inline double glide_match_gain(double gain, float target, float c_match) {
    const double g = gain > 0.0 ? gain : 1.0;
    const double c = c_match;
    return c * g + (1.0 - c) * double(target);
}

}  // namespace veltrano::kernel

#endif  // VELTRANO_DSP_LOUDNESS_MATCH_H

// The vector forms, once per instruction set where the fast engine includes
// this after Highway (Highway's guard for per-target code).
#if defined(HWY_NAMESPACE) && (defined(VELTRANO_DSP_LOUDNESS_MATCH_VECTOR) == defined(HWY_TARGET_TOGGLE))
#ifdef VELTRANO_DSP_LOUDNESS_MATCH_VECTOR
#undef VELTRANO_DSP_LOUDNESS_MATCH_VECTOR
#else
#define VELTRANO_DSP_LOUDNESS_MATCH_VECTOR
#endif
HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// match_target for vectors of any width.
template <class DT, class VT>
HWY_INLINE VT match_target(DT d, VT in_ms, VT out_ms, bool loud_match) {
    const VT one = hn::Set(d, 1.0f);
    if (!loud_match) return one;
    const VT floor = hn::Set(d, kernel::kLoudnessFloor);
    const VT target = hn::Min(hn::Max(hn::Sqrt(hn::Div(in_ms, out_ms)), hn::Set(d, kernel::kMinMatchGain)),
                              hn::Set(d, kernel::kMaxMatchGain));
    return hn::IfThenElse(hn::And(hn::Gt(in_ms, floor), hn::Gt(out_ms, floor)), target, one);
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
