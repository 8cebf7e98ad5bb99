// The output stage's rules that both engines share: filter switches, makeup,
// the characters' shaper law and NaN-tolerant min and max; below them, their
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

// tanh(k (v + q v²)) / tanh(k), with tanh(k) supplied by the caller.
inline float shape(float v, float k, float q, float tanh_k) { return std::tanh(k * (v + q * v * v)) / tanh_k; }

// The character's shaper at drive d: k = 1 + drive × d, q = even × d.
struct ShaperLaw {
    float k;
    float q;
};

template <uint8_t Style>
inline ShaperLaw shaper_law(float d, bool all_btn) {
    const ShaperSlopes slopes = shaper_slopes(Style, all_btn);
    if constexpr (!has_even_term(Style)) return {1.0f + slopes.drive * d, 0.0f};  // none, even for a NaN drive
    return {1.0f + slopes.drive * d, slopes.even * d};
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
#include "dsp/fast/fast_math-inl.h"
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

// The shaper for vectors of any width: a character's wet value of v at
// `gain` for the reduction gr, v × gain through its saturation, with the
// fast engine's tanh and the drive worked out here.
template <uint8_t Style, class DT>
struct Shaper {
    using VT = hn::Vec<DT>;
    DT d;
    VT inv_full_drive = hn::Set(d, 1.0f / kernel::kFullDriveDb);
    VT one = hn::Set(d, 1.0f), zero = hn::Zero(d);
    VT drive, even;

    explicit Shaper(const ShaperSlopes& s) : drive(hn::Set(d, s.drive)), even(hn::Set(d, s.even)) {}

    HWY_INLINE VT operator()(VT v, VT gain, VT gr) const {
        const VT u = hn::Mul(v, gain);
        if constexpr (!saturates(Style)) {
            return u;
        } else {
            const Drive at(*this, gr);
            return tanh_ratio(d, at.argument(*this, u), at.k);
        }
    }

    // The larger size of the wet values of a and b at one gain and
    // reduction, NaN skipped: the ratio of tanhs is odd and rises with its
    // argument's size, so that one of the larger argument gives it.
    HWY_INLINE VT larger_size(VT a, VT b, VT gain, VT gr) const {
        const VT ua = hn::Mul(a, gain), ub = hn::Mul(b, gain);
        if constexpr (!saturates(Style)) {
            return max_ignoring_nan(d, hn::Abs(ua), hn::Abs(ub));
        } else {
            const Drive at(*this, gr);
            return tanh_ratio(d, max_ignoring_nan(d, hn::Abs(at.argument(*this, ua)), hn::Abs(at.argument(*this, ub))), at.k);
        }
    }

private:
    // The drive at reduction gr: k = 1 + drive × d and the even term's d.
    struct Drive {
        VT dr, k;
        HWY_INLINE Drive(const Shaper& s, VT gr)
            : dr(hn::Min(hn::Max(hn::Mul(gr, s.inv_full_drive), s.zero), s.one)), k(hn::MulAdd(s.drive, dr, s.one)) {}
        // tanh's argument for u = v × gain.
        HWY_INLINE VT argument(const Shaper& s, VT u) const {
            if constexpr (!has_even_term(Style)) return hn::Mul(k, u);
            return hn::Mul(k, hn::MulAdd(hn::Mul(hn::Mul(s.even, dr), u), u, u));
        }
    };
};

// makeup_db for vectors of any width.
template <class DT, class VT>
HWY_INLINE VT makeup_db(DT d, VT thresh, VT makeup, VT slope, bool auto_makeup) {
    if (!auto_makeup) return makeup;
    const VT auto_db = hn::Mul(hn::Mul(hn::Set(d, kernel::kAutoMakeupFactor), thresh), slope);
    return hn::Add(makeup, hn::Min(hn::Max(auto_db, hn::Zero(d)), hn::Set(d, kernel::kMaxAutoMakeupDb)));
}

// The output pair, wet and dry by the mix (clamped to [0, 1]), and the
// output loudness's term of it (loud_gain × its mean square), for vectors of
// any width.
template <class VT>
struct MixedOutput {
    VT left, right, loudness_term;
};
template <class DT, class VT>
HWY_INLINE MixedOutput<VT> mixed_output(DT d, VT mix, VT wet_left, VT wet_right, VT left, VT right, VT loud_gain) {
    const VT a = clamp(mix, hn::Zero(d), hn::Set(d, 1.0f));
    const VT dry = hn::Sub(hn::Set(d, 1.0f), a);
    const VT out_l = hn::MulAdd(a, wet_left, hn::Mul(dry, left));
    const VT out_r = hn::MulAdd(a, wet_right, hn::Mul(dry, right));
    const VT power = hn::Add(hn::Mul(out_l, out_l), hn::Mul(out_r, out_r));
    return {out_l, out_r, hn::Mul(hn::Mul(loud_gain, power), hn::Set(d, 0.5f))};
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
