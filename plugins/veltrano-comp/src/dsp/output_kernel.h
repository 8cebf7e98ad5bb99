// The output stage's rules that both engines share: filter switches, makeup,
// the characters' shaper laws and NaN-tolerant min and max; below them, their
// vector forms.

#ifndef VELTRANO_DSP_OUTPUT_KERNEL_H
#define VELTRANO_DSP_OUTPUT_KERNEL_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/engine_types.h"

namespace veltrano::kernel {

// At or beyond these the sidechain filter stages are switched off.
constexpr float kHighpassOffAtOrBelowHz = 21.0f;
constexpr float kLowpassOffAtOrAboveHz = 19500.0f;

constexpr float kAutoMakeupFactor = -0.45f;
constexpr float kMaxAutoMakeupDb = 18.0f;
constexpr float kFullDriveDb = -18.0f;  // reduction that drives the shaper fully


struct FilterSwitches {
    bool hpf_on;
    bool lpf_on;
};

inline FilterSwitches filter_switches(const BlockSettings& s) {
    return {s.sc_hpf > kHighpassOffAtOrBelowHz, s.sc_lpf < kLowpassOffAtOrAboveHz};
}

// The larger of two values; a NaN on either side leaves the other.
inline float max_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    return b > a ? b : a;
}
inline float min_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    return b < a ? b : a;
}

inline float makeup_db(float thresh, float makeup, float slope, bool auto_makeup) {
    float auto_db = 0.0f;
    if (auto_makeup) auto_db = std::clamp(kAutoMakeupFactor * thresh * slope, 0.0f, kMaxAutoMakeupDb);
    return makeup + auto_db;
}

inline float drive_of(float gr) { return std::clamp(gr / kFullDriveDb, 0.0f, 1.0f); }

// The slopes of a character's shaper: k = 1 + drive × d, q = even × d.
inline ShaperSlopes shaper_slopes(uint8_t style, bool all_btn) {
    const AllButtonsMode* all_buttons = all_buttons_of(style, all_btn);
    return all_buttons ? all_buttons->shaper : character(style).shaper;
}

}  // namespace veltrano::kernel

#endif  // VELTRANO_DSP_OUTPUT_KERNEL_H

// The vector forms, once per instruction set where the fast engine includes
// this after Highway (Highway's guard for per-target code).
#if defined(HWY_NAMESPACE) && (defined(VELTRANO_DSP_OUTPUT_KERNEL_VECTOR) == defined(HWY_TARGET_TOGGLE))
#ifdef VELTRANO_DSP_OUTPUT_KERNEL_VECTOR
#undef VELTRANO_DSP_OUTPUT_KERNEL_VECTOR
#else
#define VELTRANO_DSP_OUTPUT_KERNEL_VECTOR
#endif
HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// max_ignoring_nan and min_ignoring_nan for vectors of any width.
template <class DT, class VT>
HWY_INLINE VT max_ignoring_nan(DT, VT a, VT b) {
    const VT larger = hn::IfThenElse(hn::Gt(b, a), b, a);
    return hn::IfThenElse(hn::IsNaN(a), b, larger);
}
template <class DT, class VT>
HWY_INLINE VT min_ignoring_nan(DT, VT a, VT b) {
    const VT smaller = hn::IfThenElse(hn::Lt(b, a), b, a);
    return hn::IfThenElse(hn::IsNaN(a), b, smaller);
}

// makeup_db for vectors of any width.
template <class DT, class VT>
HWY_INLINE VT makeup_db(DT d, VT thresh, VT makeup, VT slope, bool auto_makeup) {
    if (!auto_makeup) return makeup;
    const VT auto_db = hn::Mul(hn::Mul(hn::Set(d, kernel::kAutoMakeupFactor), thresh), slope);
    return hn::Add(makeup, hn::Min(hn::Max(auto_db, hn::Zero(d)), hn::Set(d, kernel::kMaxAutoMakeupDb)));
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
