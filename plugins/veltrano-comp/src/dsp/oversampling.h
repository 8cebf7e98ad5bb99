// HQ: the shapers' harmonics without their aliases, at zero latency.
//
// A shaper f splits into its linear part s × u (s its slope for the signal
// as it stands, see LinearFit; in silence f'(0) = k / tanh k) and a residual
// r(u) = f(u) - s × u that holds every harmonic. The linear part
// stays at the base rate, unfiltered, so a signal below the threshold, an
// impulse and the dry side of the mix come out exactly as without HQ and
// nothing combs. Only the residual is worked out at four times the rate:
// the sample goes up through two half-band stages, the residual is taken of
// each of the four values, and two half-band stages bring it down again.
// The half-bands are polyphase pairs of first-order allpass chains (elliptic,
// minimum phase, no lookahead): the residual comes out a few samples late,
// which leaves the harmonics' levels as they were.
//
// The rate next to the base rate needs the steep stage: it passes to 0.46 of
// the base rate and stops from 0.54, so what folds lands above 20 kHz at
// 44.1 kHz; the outer stage only has to keep its images away from that band.

#ifndef VELTRANO_DSP_OVERSAMPLING_H
#define VELTRANO_DSP_OVERSAMPLING_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace veltrano::kernel {

// The allpass coefficients of an elliptic half-band filter with `N`
// coefficients and the given transition width (a fraction of its rate,
// centred on a quarter of it): the even-indexed ones form the first branch,
// the odd-indexed the second.
template <size_t N>
std::array<float, N> halfband_coefficients(double transition) {
    constexpr double pi = std::numbers::pi;
    double k = std::tan((1.0 - 2.0 * transition) * pi / 4.0);
    k *= k;
    const double root = std::pow(1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - root) / (1.0 + root);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));  // the nome
    const double order = 2.0 * N + 1.0;
    std::array<float, N> coefficients{};
    for (size_t i = 0; i < N; ++i) {
        const double c = double(i + 1);
        double num = 0.0, den = 0.5;
        for (int m = 0; m < 16; ++m) {
            const double sign = m % 2 ? -1.0 : 1.0;
            num += sign * std::pow(q, m * (m + 1)) * std::sin((2 * m + 1) * c * pi / order);
            if (m > 0) den += sign * std::pow(q, m * m) * std::cos(2 * m * c * pi / order);
        }
        const double w = std::pow(q, 0.25) * num / den;
        const double w2 = w * w;
        const double x = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        coefficients[i] = float((1.0 - x) / (1.0 + x));
    }
    return coefficients;
}

inline constexpr size_t kSteepCoefficients = 8;   // next to the base rate
inline constexpr size_t kOuterCoefficients = 4;   // between twice and four times the rate
// Stopbands 99 and 116 dB down: the residual's harmonics are already 30 dB
// and more below the fundamental. Even counts: the branches are equally
// long, which the vector form below needs.
inline constexpr double kSteepTransition = 0.04;
inline constexpr double kOuterTransition = 0.25;

inline const std::array<float, kSteepCoefficients> kSteepHalfband =
    halfband_coefficients<kSteepCoefficients>(kSteepTransition);
inline const std::array<float, kOuterCoefficients> kOuterHalfband =
    halfband_coefficients<kOuterCoefficients>(kOuterTransition);

// The memory of one first-order allpass section (a + z⁻¹) / (1 + a z⁻¹).
struct AllpassMemory {
    float x1 = 0.0f, y1 = 0.0f;
};

// The state of one half-band stage: one section per coefficient, the even
// ones the first branch's, the odd ones the second's.
template <size_t N>
struct HalfbandState {
    std::array<AllpassMemory, N> sections{};
};

// One branch of a half-band: its chain of sections, run on one value.
template <size_t N>
inline float allpass_branch(const std::array<float, N>& a, HalfbandState<N>& st, size_t first, float x) {
    for (size_t i = first; i < N; i += 2) {
        AllpassMemory& m = st.sections[i];
        const float y = a[i] * (x - m.y1) + m.x1;
        m.x1 = x;
        m.y1 = y;
        x = y;
    }
    return x;
}

// Twice the rate from one value: the pair in time order.
struct Pair {
    float early, late;
};
template <size_t N>
inline Pair upsample(const std::array<float, N>& a, HalfbandState<N>& st, float x) {
    return {allpass_branch(a, st, 0, x), allpass_branch(a, st, 1, x)};
}
// Half the rate from a pair in time order: the value at the later one.
template <size_t N>
inline float downsample(const std::array<float, N>& a, HalfbandState<N>& st, Pair p) {
    return 0.5f * (allpass_branch(a, st, 0, p.late) + allpass_branch(a, st, 1, p.early));
}

// Four times the rate from the base rate, and back.
struct Upsampler4 {
    HalfbandState<kSteepCoefficients> steep;
    HalfbandState<kOuterCoefficients> outer;
};
struct Downsampler4 {
    HalfbandState<kOuterCoefficients> outer;
    HalfbandState<kSteepCoefficients> steep;
};

// The four values at four times the rate that follow base-rate value u. The
// outer stage takes the pair at twice the rate one after the other.
inline std::array<float, 4> upsample4(Upsampler4& st, float u) {
    const Pair twice = upsample(kSteepHalfband, st.steep, u);
    const Pair early = upsample(kOuterHalfband, st.outer, twice.early);
    const Pair late = upsample(kOuterHalfband, st.outer, twice.late);
    return {early.early, early.late, late.early, late.late};
}

// The base-rate value of four values at four times the rate.
inline float downsample4(Downsampler4& st, const std::array<float, 4>& v) {
    const float early = downsample(kOuterHalfband, st.outer, {v[0], v[1]});
    const float late = downsample(kOuterHalfband, st.outer, {v[2], v[3]});
    return downsample(kSteepHalfband, st.steep, {early, late});
}

// The gain g (makeup and reduction) ripples with the detector, and a signal
// times a rippling gain has sidebands above Nyquist too; so the product is
// also taken at four times the rate, the gain upsampled as it is. Only a
// smoothed gain (two poles at kGainSmoothingHz), which has no such ripple,
// multiplies at the base rate.
struct HqGainState {
    Upsampler4 up;
    float smooth_1 = 0.0f, smooth_2 = 0.0f;
    bool fresh = true;  // the smoothing starts at the first gain
};

constexpr float kGainSmoothingHz = 1000.0f;

// The smoothing pole of kGainSmoothingHz at a rate.
inline float gain_smoothing_pole(float sample_rate) {
    return std::exp(-2.0f * std::numbers::pi_v<float> * kGainSmoothingHz / sample_rate);
}

// The smoothing poles of a run's HQ: the gain's, and the linear fit's.
struct HqPoles {
    float gain = 0.0f, fit = 0.0f;
};

struct GainAtFourTimes {
    std::array<float, 4> g;
    float smoothed;  // held for the four: it has nothing that would fold
    float fit_pole;
};

// Every section of an upsampler settled on a constant value (an allpass
// passes a constant unchanged).
inline void settle_on(Upsampler4& st, float value) {
    for (AllpassMemory& m : st.steep.sections) m = {value, value};
    for (AllpassMemory& m : st.outer.sections) m = {value, value};
}

inline GainAtFourTimes gain_at_four_times(HqGainState& st, float g, HqPoles poles) {
    const float pole = poles.gain;
    if (st.fresh) {
        // Both gains start settled on the first, so that a steady gain has no
        // part at four times the rate.
        st.smooth_1 = st.smooth_2 = g;
        settle_on(st.up, g);
        st.fresh = false;
    }
    st.smooth_1 = g + pole * (st.smooth_1 - g);
    st.smooth_2 = st.smooth_1 + pole * (st.smooth_2 - st.smooth_1);
    return {upsample4(st.up, g), st.smooth_2, poles.fit};
}

// The linear part's slope follows the shaper's gain for the signal as it
// stands (its fundamental's share), not the slope at zero: then the residual
// holds little of the fundamental, whose late arrival would move its level.
// It is the least-squares slope of the shaped values on the linear ones at
// four times the rate (where nothing has folded that would beat with the
// signal), their products summed per sample and smoothed by two poles at
// kLinearFitHz, which leave no ripple that would fold; in silence it is the
// slope at zero.
struct LinearFit {
    float cross_1 = 0.0f, cross_2 = 0.0f, power_1 = 0.0f, power_2 = 0.0f;
};

constexpr float kLinearFitHz = 10.0f;
constexpr float kLinearFitFloor = 1e-12f;  // a power below which the slope at zero holds

inline float fitted_slope(LinearFit& st, float cross, float power, float slope_at_zero, float pole) {
    st.cross_1 = cross + pole * (st.cross_1 - cross);
    st.cross_2 = st.cross_1 + pole * (st.cross_2 - st.cross_1);
    st.power_1 = power + pole * (st.power_1 - power);
    st.power_2 = st.power_1 + pole * (st.power_2 - st.power_1);
    return (st.cross_2 + kLinearFitFloor * slope_at_zero) / (st.power_2 + kLinearFitFloor);
}

// One shaped signal's HQ state, with the gain it is shaped at (the linked
// channels share the first lane's).
struct HqLane {
    Upsampler4 signal;
    Downsampler4 residual;
    HqGainState gain;
    LinearFit fit;
};

// The wet value f(v × g) of shaper f with slope c at 0, alias-free: s × v ×
// ĝ (ĝ the smoothed gain, s the fitted slope, c while the signal is small)
// at the base rate, unfiltered, so that below the threshold, for an impulse
// and against the dry signal nothing moves; and f(v × g) - s × v × ĝ at
// four times the rate, which holds every harmonic and the gain's sidebands,
// brought back to the base rate a few samples late. A lane whose filters
// met a NaN or an infinity starts again from silence, and the sample keeps
// the plain value `plain`.
template <class Shape>
inline float alias_free(HqLane& st, float v, const GainAtFourTimes& g, float c, float plain, Shape&& f) {
    const std::array<float, 4> vs = upsample4(st.signal, v);
    std::array<float, 4> shaped, linear, r;
    float cross = 0.0f, power = 0.0f;
    for (size_t i = 0; i < 4; ++i) {
        shaped[i] = f(vs[i] * g.g[i]);
        linear[i] = vs[i] * g.smoothed;
        cross += shaped[i] * linear[i];
        power += linear[i] * linear[i];
    }
    const float slope = fitted_slope(st.fit, cross, power, c, g.fit_pole);
    for (size_t i = 0; i < 4; ++i) r[i] = shaped[i] - slope * linear[i];
    const float wet = slope * (v * g.smoothed) + downsample4(st.residual, r);
    if (std::isfinite(wet)) return wet;
    st = {};
    return plain;
}

// The smoothing of gain_at_four_times over a run, without the upsampling,
// which the fast engine does in vectors.
inline void smooth_gains(HqGainState& st, const float* g, float pole, float* smoothed, uint32_t n) {
    if (n == 0) return;
    if (st.fresh) {
        st.smooth_1 = st.smooth_2 = g[0];
        settle_on(st.up, g[0]);
        st.fresh = false;
    }
    float s1 = st.smooth_1, s2 = st.smooth_2;
    for (uint32_t i = 0; i < n; ++i) {
        s1 = g[i] + pole * (s1 - g[i]);
        s2 = s1 + pole * (s2 - s1);
        smoothed[i] = s2;
    }
    st.smooth_1 = s1;
    st.smooth_2 = s2;
}

// HQ's state in the engine: one oversampler per shaped signal (the two
// channels, or the mid or side alone) and the share of HQ in the output,
// which glides between 0 and 1 when the switch moves so that it never clicks.
struct HqState {
    std::array<HqLane, 2> lanes{};
    float share = 0.0f;
};

constexpr float kHqGlideSeconds = 0.005f;

// Whether HQ has anything to do in this run: with a shaper that bends, while
// it is on or still gliding out. A law without one forgets the glide, so a
// later shaper starts its own afresh.
inline bool hq_runs(HqState& st, bool hq_on, bool shaper_bends) {
    if (!shaper_bends) st.share = 0.0f;
    return shaper_bends && (hq_on || st.share > 0.0f);
}

// The share's step per sample toward the switch's position.
inline float hq_share_step(float sample_rate) { return 1.0f / (kHqGlideSeconds * sample_rate); }

// A run's HQ constants.
struct HqBlock {
    bool on = false;    // the switch
    bool runs = false;  // hq_runs
    float step = 0.0f;
    HqPoles pole;
};

inline HqBlock hq_block(bool on, float sample_rate) {
    const float fit_pole = std::exp(-2.0f * std::numbers::pi_v<float> * kLinearFitHz / sample_rate);
    return {on, false, hq_share_step(sample_rate), {gain_smoothing_pole(sample_rate), fit_pole}};
}

// Before a run: an oversampler that starts from silence, not from what it
// held when HQ was last on.
inline void hq_begin_run(HqState& st, bool hq_on) {
    if (hq_on && st.share == 0.0f) st.lanes = {};
}

// The next sample's share.
inline float hq_next_share(float share, bool hq_on, float step) {
    return hq_on ? std::fmin(share + step, 1.0f) : std::fmax(share - step, 0.0f);
}

// The wet value by the share of HQ.
inline float hq_blend(float plain, float hq, float share) {
    return share >= 1.0f ? hq : plain + share * (hq - plain);
}

}  // namespace veltrano::kernel

#endif  // VELTRANO_DSP_OVERSAMPLING_H
