// The fast engine's own approximations: short-latency decibels, powers of
// two and a rational tanh, for the vector passes and FET's serial chain.
// Highway alone: the laws' vector forms use them too.

#if defined(VELTRANO_DSP_FAST_FAST_MATH_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_FAST_MATH_INL_H
#undef VELTRANO_DSP_FAST_FAST_MATH_INL_H
#else
#define VELTRANO_DSP_FAST_FAST_MATH_INL_H
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 20 log10(x) = ln(x) × 20 / ln(10).
constexpr float kDbPerNeper = 8.6858896f;

template <class VT>
HWY_INLINE VT clamp(VT v, VT lo, VT hi) {
    return hn::Min(hn::Max(v, lo), hi);
}

// Short-latency decibels and exponential, for FET's serial path, where every
// cycle of latency is paid per sample, and for the vector passes, where
// Highway's more accurate forms cost more than the tolerance asks. Each
// folds its scale into its polynomial, so no multiplication stands before or
// after it. Polynomials
// evaluated by Estrin's scheme (Chebyshev fits): 20 log10 within 2e-6 dB, 2^t
// within 2e-7 relative. quick_db takes positive normal values (levels are
// floored) and gives a finite value above 770 for +inf; a NaN stays NaN
// through quick_exp2.
template <class DT, class VT>
HWY_INLINE VT quick_db(DT d, VT x) {
    constexpr float kDb = kDbPerNeper;
    const hn::RebindToSigned<DT> di;
    const auto bits = hn::BitCast(di, x);
    const auto e = hn::ShiftRight<23>(hn::Sub(bits, hn::Set(di, 0x3F2AAAAB)));  // mantissa in [2/3, 4/3)
    const VT f = hn::Sub(hn::BitCast(d, hn::Sub(bits, hn::ShiftLeft<23>(e))), hn::Set(d, 1.0f));
    const VT f2 = hn::Mul(f, f), f4 = hn::Mul(f2, f2);
    // 20 log10(1 + f) / f on [-1/3, 1/3].
    const VT p01 = hn::MulAdd(hn::Set(d, -0.499999856f * kDb), f, hn::Set(d, 0.99999984f * kDb));
    const VT p23 = hn::MulAdd(hn::Set(d, -0.250041462f * kDb), f, hn::Set(d, 0.333379243f * kDb));
    const VT p45 = hn::MulAdd(hn::Set(d, -0.164830175f * kDb), f, hn::Set(d, 0.197965928f * kDb));
    const VT p67 = hn::MulAdd(hn::Set(d, -0.150407637f * kDb), f, hn::Set(d, 0.171018097f * kDb));
    const VT g = hn::MulAdd(hn::MulAdd(p67, f2, p45), f4, hn::MulAdd(p23, f2, p01));
    return hn::MulAdd(hn::ConvertTo(d, e), hn::Set(d, 0.69314718f * kDb), hn::Mul(f, g));
}

// 2^t.
template <class DT, class VT>
HWY_INLINE VT quick_exp2(DT d, VT t) {
    const hn::RebindToSigned<DT> di;
    const VT n = hn::Round(t);
    const VT r = hn::Sub(t, n);  // 2^r on [-1/2, 1/2]
    const VT r2 = hn::Mul(r, r), r4 = hn::Mul(r2, r2);
    const VT p01 = hn::MulAdd(hn::Set(d, 0.693147188f), r, hn::Set(d, 1.00000008f));
    const VT p23 = hn::MulAdd(hn::Set(d, 0.0555035711f), r, hn::Set(d, 0.240221075f));
    const VT p45 = hn::MulAdd(hn::Set(d, 0.00133908634f), r, hn::Set(d, 0.00967603192f));
    const VT p = hn::MulAdd(p45, r4, hn::MulAdd(p23, r2, p01));
    const VT y = hn::BitCast(d, hn::Add(hn::BitCast(di, p), hn::ShiftLeft<23>(hn::ConvertTo(di, n))));
    return hn::IfThenElse(hn::IsNaN(t), t, y);  // the exponent trick would make a NaN finite
}

// The multiplier of quick_exp2's argument: 10^(db / 20) = 2^(db × kLog2PerDb).
constexpr float kLog2PerDb = 0.166096405f;

// tanh(x) = x p / q on [-9, 9], p and q polynomials in x² (a rational fit,
// within 2e-8 relative); beyond it tanh(x) is ±1 within 3e-8.
template <class VT>
struct TanhParts {
    VT p, q;
};

template <class DT, class VT>
HWY_INLINE TanhParts<VT> tanh_parts(DT d, VT x) {
    const VT z = hn::Mul(x, x), z2 = hn::Mul(z, z);
    const auto poly = [&](float c0, float c1, float c2, float c3, float c4) {
        const VT high = hn::MulAdd(hn::Set(d, c4), z2, hn::MulAdd(hn::Set(d, c3), z, hn::Set(d, c2)));
        return hn::MulAdd(high, z2, hn::MulAdd(hn::Set(d, c1), z, hn::Set(d, c0)));
    };
    return {poly(0.99999998f, 0.133808689f, 0.0034954038f, 2.06061508e-05f, 1.33508498e-08f),
            poly(1.0f, 0.467141845f, 0.025876276f, 0.000328533736f, 7.77494232e-07f)};
}

// tanh(y) / tanh(k) for k in [1, 9] with one division and no exponential: a
// short chain for FET's serial path. A NaN y stays NaN.
template <class DT, class VT>
HWY_INLINE VT tanh_ratio(DT d, VT y, VT k) {
    const VT limit = hn::Set(d, 9.0f);
    const VT clamped = hn::Min(hn::Max(y, hn::Neg(limit)), limit);
    const TanhParts<VT> ty = tanh_parts(d, clamped), tk = tanh_parts(d, k);
    const VT ratio = hn::Div(hn::Mul(ty.p, hn::Mul(clamped, tk.q)), hn::Mul(ty.q, hn::Mul(k, tk.p)));
    return hn::IfThenElse(hn::IsNaN(y), y, ratio);
}

// 20 log10(x) + add for positive normal x (+inf gives 770.6 + add), within
// 2e-6 dB plus rounding. The mantissa is taken in [2/3, 4/3); each
// first-degree pair of the polynomial is evaluated in the mantissa itself
// rather than in mantissa - 1, one subtraction shorter, and `add` joins the
// exponent off the chain.
template <class DT, class VT>
HWY_INLINE VT fet_db(DT d, VT x, VT add) {
    constexpr float kDbPerOctave = 6.02059991f;  // 20 log10(2)
    const hn::RebindToSigned<DT> di;
    const auto t = hn::Sub(hn::BitCast(di, x), hn::Set(di, 0x3F2AAAAB));
    const VT m = hn::BitCast(d, hn::Add(hn::And(t, hn::Set(di, 0x7FFFFF)), hn::Set(di, 0x3F2AAAAB)));
    const VT octaves = hn::ConvertTo(d, hn::ShiftRight<23>(t));
    const VT f = hn::Sub(m, hn::Set(d, 1.0f));
    const VT f2 = hn::Mul(f, f), f4 = hn::Mul(f2, f2);
    // (lo + hi f) dB per octave.
    const auto pair = [&](float lo, float hi) {
        return hn::MulAdd(hn::Set(d, hi * kDbPerOctave), m, hn::Set(d, (lo - hi) * kDbPerOctave));
    };
    // log2(1 + f) = sum of c_i f^i, i = 1..7, on [-1/3, 1/3] (a minimax fit).
    const VT low = hn::MulAdd(f2, pair(-0.721402705f, 0.481066793f), pair(0.0f, 1.44269359f));
    const VT high = hn::MulAdd(f2, pair(-0.284250528f, 0.257091939f), pair(-0.357728928f, 0.283652753f));
    return hn::Add(hn::MulAdd(f4, high, low), hn::MulAdd(octaves, hn::Set(d, kDbPerOctave), add));
}

// 2^r for |r| <= 0.75 (a minimax fit, within 3.2e-8 plus rounding): the
// gain's exponent with the integer part the chain carried from the previous
// sample taken out, so that no rounding stands on the chain.
template <class DT, class VT>
HWY_INLINE VT fet_exp2_near(DT d, VT r) {
    const VT r2 = hn::Mul(r, r), r4 = hn::Mul(r2, r2);
    const VT p01 = hn::MulAdd(hn::Set(d, 0.693147480f), r, hn::Set(d, 1.0f));
    const VT p23 = hn::MulAdd(hn::Set(d, 0.0555000342f), r, hn::Set(d, 0.240226075f));
    const VT p45 = hn::MulAdd(hn::Set(d, 0.00134818966f), r, hn::Set(d, 0.00961994193f));
    const VT p456 = hn::MulAdd(hn::Set(d, 0.000152739158f), r2, p45);
    return hn::MulAdd(p456, r4, hn::MulAdd(p23, r2, p01));
}

// 2^n for whole n in the normal range.
template <class DT, class VT>
HWY_INLINE VT fet_pow2(DT d, VT n) {
    const hn::RebindToSigned<DT> di;
    return hn::BitCast(d, hn::ShiftLeft<23>(hn::Add(hn::ConvertTo(di, n), hn::Set(di, 127))));
}

// tanh(x) = x p / q from z = x² for |x| <= 2, the usual case: tanh_parts
// with polynomials of half the degree (a rational fit within 7.6e-8).
template <class DT, class VT>
HWY_INLINE TanhParts<VT> fet_tanh_parts_small(DT d, VT z) {
    const VT z2 = hn::Mul(z, z);
    const auto poly = [&](float c0, float c1, float c2) {
        return hn::MulAdd(hn::Set(d, c2), z2, hn::MulAdd(hn::Set(d, c1), z, hn::Set(d, c0)));
    };
    return {poly(1.0f, 0.109574132f, 0.000964597974f), poly(1.0f, 0.442906141f, 0.0152703915f)};
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_FAST_MATH_INL_H
