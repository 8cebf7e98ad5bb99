// HQ's gain stage in the fast engine: after the plain gain stage of a piece,
// whose wet values the detectors' feedback reads, its outputs again with the
// shapers alias-free (oversampling.h). Vector passes for the gains, the laws
// and the shaped values at four times the rate; scalar passes for the
// half-band filters, whose recurrences are the law's own.

#if defined(VELTRANO_DSP_FAST_HQ_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_HQ_INL_H
#undef VELTRANO_DSP_FAST_HQ_INL_H
#else
#define VELTRANO_DSP_FAST_HQ_INL_H
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/oversampling.h"
#include "dsp/output_kernel.h"
#include "dsp/fast/fast_math-inl.h"
#include "dsp/fast/scratch-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One chunk's values, on the stack: per shaped signal (lane) its input, the
// plain wet value, its gain and law at the base rate, and the values at four
// times the rate. The base-rate arrays reach a vector beyond the chunk: the
// passes at four times the rate read them a vector at a time.
struct HqChunk {
    static constexpr uint32_t kSize = kPiece;
    static constexpr uint32_t kLanes = 2;
    static constexpr uint32_t kBase = kSize + 16;
    alignas(64) float v[kLanes][kBase], plain[kLanes][kBase], gain[kLanes][kBase], smoothed[kLanes][kBase];
    alignas(64) float k[kLanes][kBase], q[kLanes][kBase], slope[kLanes][kBase];
    // The fitted slope, the linear part it makes of v, and the fit's sums.
    alignas(64) float fitted[kLanes][kBase], base_linear[kLanes][kBase], cross[kLanes][kBase], power[kLanes][kBase];
    alignas(64) float down[kLanes][kBase], wet[kLanes][kBase];  // the residual brought down; with the linear part
    // At four times the rate: the signal, its gain, v × ĝ, and the shaped
    // values that become the residual.
    alignas(64) float v4[kLanes][4 * kSize], g4[kLanes][4 * kSize], linear4[kLanes][4 * kSize];
    alignas(64) float residual[kLanes][4 * kSize];
};

// Beyond this an input could overflow the filters, which the exact engine
// meets value by value.
constexpr float kHqRunLimit = 1e15f;

// Lane 0 and 1 of each stereo mode: the signals the shapers take, and the
// reduction each is shaped at.
inline uint32_t hq_lane_count(uint8_t mode) { return mode == kStereo || mode == kDualMono ? 2 : 1; }

// The gains, laws and plain wet values of samples [from, from + n).
template <uint8_t Style>
void hq_laws(const Block& e, const Scratch& w, uint32_t from, uint32_t n, HqChunk& c) {
    const D d;
    const V log2_per_db = hn::Set(d, kLog2PerDb), half = hn::Set(d, 0.5f), one = hn::Set(d, 1.0f),
            zero = hn::Zero(d), inv_full_drive = hn::Set(d, 1.0f / kernel::kFullDriveDb);
    const V drive = hn::Set(d, e.shaper.drive), even = hn::Set(d, e.shaper.even);
    const Shaper<Style, D> shaped(e.shaper);
    const uint32_t lanes = hq_lane_count(e.mode);
    for (uint32_t i = 0; i < vector_end(n); i += uint32_t(hn::Lanes(d))) {
        const V left = hn::LoadU(d, w.left + from + i), right = hn::LoadU(d, w.right + from + i);
        const V makeup = hn::LoadU(d, w.makeup_db + from + i);
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            const V gr = hn::LoadU(d, (lane == 1 && e.mode == kDualMono ? w.gr_b : w.gr_a) + from + i);
            V v = lane == 0 ? left : right;
            if (e.mode == kMidOnly) v = hn::Mul(hn::Add(left, right), half);
            if (e.mode == kSideOnly) v = hn::Mul(hn::Sub(left, right), half);
            const V gain = quick_exp2(d, hn::Mul(hn::Add(gr, makeup), log2_per_db));
            const V dr = hn::Min(hn::Max(hn::Mul(gr, inv_full_drive), zero), one);
            const V k = hn::MulAdd(drive, dr, one);
            const TanhParts<V> tk = tanh_parts(d, k);
            hn::Store(v, d, c.v[lane] + i);
            hn::Store(shaped(v, gain, gr), d, c.plain[lane] + i);
            hn::Store(gain, d, c.gain[lane] + i);
            hn::Store(k, d, c.k[lane] + i);
            hn::Store(has_even_term(Style) ? hn::Mul(even, dr) : zero, d, c.q[lane] + i);
            hn::Store(hn::Div(tk.q, tk.p), d, c.slope[lane] + i);  // k / tanh k
        }
    }
}

// Up to four times the rate, value by value: each lane's signal and gain.
void hq_up(kernel::HqState& hq, const Block& e, uint32_t n, kernel::HqPoles pole, HqChunk& c) {
    const uint32_t lanes = hq_lane_count(e.mode);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            // The linked pair shares the first lane's gain.
            if (lane == 0 || e.mode == kDualMono) {
                const kernel::GainAtFourTimes g =
                    kernel::gain_at_four_times(hq.lanes[lane].gain, c.gain[lane][i], pole);
                std::copy(g.g.begin(), g.g.end(), c.g4[lane] + 4 * i);
                c.smoothed[lane][i] = g.smoothed;
            }
            const std::array<float, 4> vs = kernel::upsample4(hq.lanes[lane].signal, c.v[lane][i]);
            std::copy(vs.begin(), vs.end(), c.v4[lane] + 4 * i);
        }
}

// Whether the chunk's inputs and gains are all finite and far from
// overflowing: then each filter runs over the chunk at once (the run forms);
// otherwise value by value, as the exact engine, whose lanes start again
// from silence where a value is not finite.
bool hq_runs_whole(const Block& e, uint32_t n, const HqChunk& c) {
    bool ok = true;
    for (uint32_t lane = 0; lane < hq_lane_count(e.mode); ++lane)
        for (uint32_t i = 0; i < n; ++i)
            ok &= std::fabs(c.v[lane][i]) < kHqRunLimit && std::fabs(c.gain[lane][i]) < kHqRunLimit;
    return ok;
}

// Several signals' half-band stage side by side in one vector, the first
// branch of signal s in lane 2s and its second in lane 2s + 1, with the
// arithmetic of the scalar form lane by lane. A chunk's filters hold their
// memories in registers; the states are read before it and written after.
template <class Vec, size_t N>
struct BranchLanes {
    static constexpr size_t kSignals = sizeof(Vec) / sizeof(float) / 2;
    static constexpr size_t kDepth = N / 2;
    static_assert(N % 2 == 0, "equally long branches");
    using States = kernel::HalfbandState<N>* const (&)[kSignals];
    Vec a[kDepth], x1[kDepth], y1[kDepth];

    BranchLanes(const std::array<float, N>& c, States states) {
        for (size_t k = 0; k < kDepth; ++k)
            for (size_t lane = 0; lane < 2 * kSignals; ++lane) {
                const kernel::AllpassMemory& m = states[lane / 2]->sections[2 * k + lane % 2];
                a[k][lane] = c[2 * k + lane % 2];
                x1[k][lane] = m.x1;
                y1[k][lane] = m.y1;
            }
    }
    void store(States states) const {
        for (size_t k = 0; k < kDepth; ++k)
            for (size_t lane = 0; lane < 2 * kSignals; ++lane)
                states[lane / 2]->sections[2 * k + lane % 2] = {x1[k][lane], y1[k][lane]};
    }
    // x through the chains, in place (a vector wider than the target's
    // registers is never passed by value).
    HWY_INLINE void step(Vec& x) {
#pragma GCC unroll 8
        for (size_t k = 0; k < kDepth; ++k) {
            const Vec y = a[k] * (x - y1[k]) + x1[k];
            x1[k] = x;
            y1[k] = y;
            x = y;
        }
    }
};

using Lanes4 = float __attribute__((vector_size(16)));
using Lanes8 = float __attribute__((vector_size(32)));

// kernel::upsample4 of four signals over a run of n values at once: both
// gains and both signals of a chunk, their recurrences side by side.
void upsample4_four(kernel::Upsampler4* const (&st)[4], const float* const (&in)[4], float* const (&out)[4],
                    uint32_t n) {
    kernel::HalfbandState<kernel::kSteepCoefficients>* const steep_states[4] = {&st[0]->steep, &st[1]->steep,
                                                                                &st[2]->steep, &st[3]->steep};
    kernel::HalfbandState<kernel::kOuterCoefficients>* const outer_states[4] = {&st[0]->outer, &st[1]->outer,
                                                                                &st[2]->outer, &st[3]->outer};
    BranchLanes<Lanes8, kernel::kSteepCoefficients> steep(kernel::kSteepHalfband, steep_states);
    BranchLanes<Lanes8, kernel::kOuterCoefficients> outer(kernel::kOuterHalfband, outer_states);
    for (uint32_t i = 0; i < n; ++i) {
        const float a = in[0][i], b = in[1][i], c = in[2][i], d = in[3][i];
        Lanes8 twice{a, a, b, b, c, c, d, d};
        steep.step(twice);
        Lanes8 early = __builtin_shufflevector(twice, twice, 0, 0, 2, 2, 4, 4, 6, 6);
        Lanes8 late = __builtin_shufflevector(twice, twice, 1, 1, 3, 3, 5, 5, 7, 7);
        outer.step(early);
        outer.step(late);
        // Signal s's four values: early[2s], early[2s + 1], late[2s], late[2s + 1].
        const Lanes8 even = __builtin_shufflevector(early, late, 0, 1, 8, 9, 4, 5, 12, 13);
        const Lanes8 odd = __builtin_shufflevector(early, late, 2, 3, 10, 11, 6, 7, 14, 15);
        std::memcpy(out[0] + 4 * i, &even, 16);
        std::memcpy(out[2] + 4 * i, reinterpret_cast<const float*>(&even) + 4, 16);
        std::memcpy(out[1] + 4 * i, &odd, 16);
        std::memcpy(out[3] + 4 * i, reinterpret_cast<const float*>(&odd) + 4, 16);
    }
    steep.store(steep_states);
    outer.store(outer_states);
}

// kernel::downsample4 of two signals over a run of n values at once.
void downsample4_two(kernel::Downsampler4* const (&st)[2], const float* const (&in)[2], float* const (&out)[2],
                     uint32_t n) {
    kernel::HalfbandState<kernel::kOuterCoefficients>* const outer_states[2] = {&st[0]->outer, &st[1]->outer};
    kernel::HalfbandState<kernel::kSteepCoefficients>* const steep_states[2] = {&st[0]->steep, &st[1]->steep};
    BranchLanes<Lanes4, kernel::kOuterCoefficients> outer(kernel::kOuterHalfband, outer_states);
    BranchLanes<Lanes4, kernel::kSteepCoefficients> steep(kernel::kSteepHalfband, steep_states);
    for (uint32_t i = 0; i < n; ++i) {
        Lanes4 a, b;
        std::memcpy(&a, in[0] + 4 * i, 16);
        std::memcpy(&b, in[1] + 4 * i, 16);
        // Each pair in time order, the later value into the first branch.
        Lanes4 e = __builtin_shufflevector(a, b, 1, 0, 5, 4), l = __builtin_shufflevector(a, b, 3, 2, 7, 6);
        outer.step(e);
        outer.step(l);
        const Lanes4 half = {0.5f, 0.5f, 0.5f, 0.5f};
        const Lanes4 early = half * (e + __builtin_shufflevector(e, e, 1, 0, 3, 2));
        const Lanes4 late = half * (l + __builtin_shufflevector(l, l, 1, 0, 3, 2));
        Lanes4 z = __builtin_shufflevector(late, early, 0, 4, 2, 6);
        steep.step(z);
        out[0][i] = 0.5f * (z[0] + z[1]);
        out[1][i] = 0.5f * (z[2] + z[3]);
    }
    outer.store(outer_states);
    steep.store(steep_states);
}

// hq_up with each filter over the whole chunk (the vector form); a lone
// signal or gain pairs with a spare state.
void hq_up_whole(kernel::HqState& hq, const Block& e, uint32_t n, kernel::HqPoles pole, HqChunk& c) {
    const bool dual = e.mode == kDualMono, two = hq_lane_count(e.mode) == 2;
    kernel::HqLane& first = hq.lanes[0];
    kernel::HqLane& second = hq.lanes[1];
    kernel::Upsampler4 spare_gain, spare_signal;
    // The linked pair shares the first lane's gain.
    kernel::smooth_gains(first.gain, c.gain[0], pole.gain, c.smoothed[0], n);
    if (dual) kernel::smooth_gains(second.gain, c.gain[1], pole.gain, c.smoothed[1], n);
    upsample4_four({&first.gain.up, dual ? &second.gain.up : &spare_gain, &first.signal,
                    two ? &second.signal : &spare_signal},
                   {c.gain[0], c.gain[dual ? 1 : 0], c.v[0], c.v[two ? 1 : 0]}, {c.g4[0], c.g4[1], c.v4[0], c.v4[1]},
                   n);
}

// The lane whose gain shapes `lane`.
inline uint32_t hq_gain_lane(const Block& e, uint32_t lane) { return e.mode == kDualMono ? lane : 0; }

// Base-rate values each four times over: a base-rate law held for its four
// values at four times the rate. The values from `base` + i / 4 on, for the
// vector at i.
template <class DT = D>
HWY_INLINE hn::Vec<DT> four_times(const float* base, uint32_t i) {
    const DT d;
    if constexpr (hn::MaxLanes(DT()) <= 4) {
        return hn::Set(d, base[i / 4]);
    } else {
        alignas(64) float spread[hn::MaxLanes(DT())];
        for (size_t l = 0; l < hn::MaxLanes(DT()); ++l) spread[l] = base[i / 4 + l / 4];
        return hn::Load(d, spread);
    }
}

// The shaped values at four times the rate, with the linear ones v × ĝ.
template <uint8_t Style>
void hq_shaped(const Block& e, uint32_t n, HqChunk& c) {
    const D d;
    for (uint32_t lane = 0; lane < hq_lane_count(e.mode); ++lane) {
        const uint32_t gain_lane = hq_gain_lane(e, lane);
        for (uint32_t i = 0; i < vector_end(4 * n); i += uint32_t(hn::Lanes(d))) {
            const V v = hn::Load(d, c.v4[lane] + i);
            const V u = hn::Mul(v, hn::Load(d, c.g4[gain_lane] + i));
            const V k = four_times(c.k[lane], i);
            const V arg = has_even_term(Style) ? hn::Mul(k, hn::MulAdd(hn::Mul(four_times(c.q[lane], i), u), u, u))
                                               : hn::Mul(k, u);
            hn::Store(tanh_ratio(d, arg, k), d, c.residual[lane] + i);
            hn::Store(hn::Mul(v, four_times(c.smoothed[gain_lane], i)), d, c.linear4[lane] + i);
        }
    }
}

// Each lane's fitted slope (kernel::alias_free): the sums of the products
// per sample, then both lanes' fits side by side in one vector (a lone
// lane's beside a spare), then the slopes they give, a vector pass, with
// the linear part at the base rate.
void hq_fit(kernel::HqState& hq, const Block& e, uint32_t n, HqChunk& c) {
    const uint32_t lanes = hq_lane_count(e.mode), second = lanes - 1;
    for (uint32_t lane = 0; lane < lanes; ++lane)
        for (uint32_t i = 0; i < n; ++i) {
            const float* shaped = c.residual[lane] + 4 * i;
            const float* linear = c.linear4[lane] + 4 * i;
            float cross = 0.0f, power = 0.0f;
            for (uint32_t j = 0; j < 4; ++j) {
                cross += shaped[j] * linear[j];
                power += linear[j] * linear[j];
            }
            c.cross[lane][i] = cross;
            c.power[lane][i] = power;
        }
    kernel::LinearFit spare;
    kernel::LinearFit& a = hq.lanes[0].fit;
    kernel::LinearFit& b = lanes == 2 ? hq.lanes[1].fit : spare;
    const float pole = e.hq.pole.fit;
    const Lanes4 poles = {pole, pole, pole, pole};
    Lanes4 first = {a.cross_1, a.power_1, b.cross_1, b.power_1};
    Lanes4 last = {a.cross_2, a.power_2, b.cross_2, b.power_2};
    for (uint32_t i = 0; i < n; ++i) {
        const Lanes4 x = {c.cross[0][i], c.power[0][i], c.cross[second][i], c.power[second][i]};
        first = x + poles * (first - x);
        last = first + poles * (last - first);
        c.cross[0][i] = last[0];
        c.power[0][i] = last[1];
        c.cross[1][i] = last[2];
        c.power[1][i] = last[3];
    }
    a = {first[0], last[0], first[1], last[1]};
    b = {first[2], last[2], first[3], last[3]};
    const D d;
    const V floor = hn::Set(d, kernel::kLinearFitFloor);
    for (uint32_t lane = 0; lane < lanes; ++lane) {
        const float* smoothed = c.smoothed[hq_gain_lane(e, lane)];
        for (uint32_t i = 0; i < vector_end(n); i += uint32_t(hn::Lanes(d))) {
            const V cross = hn::MulAdd(floor, hn::Load(d, c.slope[lane] + i), hn::Load(d, c.cross[lane] + i));
            const V slope = hn::Div(cross, hn::Add(hn::Load(d, c.power[lane] + i), floor));
            hn::Store(slope, d, c.fitted[lane] + i);
            hn::Store(hn::Mul(slope, hn::Mul(hn::Load(d, c.v[lane] + i), hn::LoadU(d, smoothed + i))), d,
                      c.base_linear[lane] + i);
        }
    }
}

// The shapers' residuals at four times the rate: the shaped values less the
// linear ones at the fitted slope.
void hq_residuals(const Block& e, uint32_t n, HqChunk& c) {
    const D d;
    for (uint32_t lane = 0; lane < hq_lane_count(e.mode); ++lane)
        for (uint32_t i = 0; i < vector_end(4 * n); i += uint32_t(hn::Lanes(d))) {
            const V linear = hn::Mul(four_times(c.fitted[lane], i), hn::Load(d, c.linear4[lane] + i));
            hn::Store(hn::Sub(hn::Load(d, c.residual[lane] + i), linear), d, c.residual[lane] + i);
        }
}

// The alias-free wet values of a chunk that ran whole, and whether they are
// all finite.
bool hq_whole_wet(const Block& e, uint32_t n, HqChunk& c) {
    const D d;
    bool finite = true;
    for (uint32_t lane = 0; lane < hq_lane_count(e.mode); ++lane)
        for (uint32_t i = 0; i < vector_end(n); i += uint32_t(hn::Lanes(d))) {
            const V wet = hn::Add(hn::Load(d, c.base_linear[lane] + i), hn::Load(d, c.down[lane] + i));
            hn::Store(wet, d, c.wet[lane] + i);
            finite &= hn::AllTrue(d, hn::Or(hn::IsFinite(wet), hn::Not(hn::FirstN(d, n - i))));
        }
    return finite;
}

// The outputs, mix and loudness terms of samples [from, from + n) from the
// wet values alone, HQ's share settled at one.
void hq_settled_outputs(const Block& e, Scratch& w, uint32_t from, uint32_t n, const HqChunk& c) {
    const D d;
    const V half = hn::Set(d, 0.5f), loud_gain = hn::Set(d, e.loud_gain);
    const float* second = c.wet[hq_lane_count(e.mode) - 1];
    for (uint32_t i = 0; i < vector_end(n); i += uint32_t(hn::Lanes(d))) {
        const uint32_t at = from + i;
        const V left = hn::LoadU(d, w.left + at), right = hn::LoadU(d, w.right + at);
        const V first_wet = hn::Load(d, c.wet[0] + i);
        V wl = first_wet, wr = hn::Load(d, second + i);
        if (e.mode == kMidOnly) {
            const V side = hn::Mul(hn::Sub(left, right), half);
            wl = hn::Add(side, first_wet);
            wr = hn::Sub(first_wet, side);
        } else if (e.mode == kSideOnly) {
            const V mid = hn::Mul(hn::Add(left, right), half);
            wl = hn::Add(mid, first_wet);
            wr = hn::Sub(mid, first_wet);
        }
        const MixedOutput<V> out = mixed_output(d, hn::LoadU(d, w.mix + at), wl, wr, left, right, loud_gain);
        hn::StoreU(out.left, d, w.out_left + at);
        hn::StoreU(out.right, d, w.out_right + at);
        hn::StoreU(out.loudness_term, d, w.out_term + at);
    }
}

// Back to the base rate, by the share of HQ, and the outputs, mix and
// loudness terms of samples [from, from + n).
void hq_down(kernel::HqState& hq, const Block& e, Scratch& w, uint32_t from, uint32_t n, bool whole, HqChunk& c) {
    const uint32_t lanes = hq_lane_count(e.mode);
    if (whole) {
        kernel::Downsampler4 spare;
        const bool two = lanes == 2;
        downsample4_two({&hq.lanes[0].residual, two ? &hq.lanes[1].residual : &spare},
                        {c.residual[0], c.residual[two ? 1 : 0]}, {c.down[0], c.down[1]}, n);
        if (e.hq.on && hq.share >= 1.0f && hq_whole_wet(e, n, c)) return hq_settled_outputs(e, w, from, n, c);
    }
    for (uint32_t i = 0; i < n; ++i) {
        hq.share = kernel::hq_next_share(hq.share, e.hq.on, e.hq.step);
        float wet[2];
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            kernel::HqLane& st = hq.lanes[lane];
            const float plain = c.plain[lane][i];
            const float* r = c.residual[lane] + 4 * i;
            const float down = whole ? c.down[lane][i] : kernel::downsample4(st.residual, {r[0], r[1], r[2], r[3]});
            float alias_free = c.base_linear[lane][i] + down;
            if (!std::isfinite(alias_free)) {
                st = {};
                alias_free = plain;
            }
            wet[lane] = kernel::hq_blend(plain, alias_free, hq.share);
        }
        const uint32_t at = from + i;
        const float left = w.left[at], right = w.right[at];
        float wl = wet[0], wr = wet[1];
        if (e.mode == kMidOnly) {
            const float side = (left - right) * 0.5f;
            wl = side + wet[0];
            wr = wet[0] - side;
        } else if (e.mode == kSideOnly) {
            const float mid = (left + right) * 0.5f;
            wl = mid + wet[0];
            wr = mid - wet[0];
        }
        const float a = std::clamp(w.mix[at], 0.0f, 1.0f);
        const float out_l = a * wl + (1.0f - a) * left, out_r = a * wr + (1.0f - a) * right;
        w.out_left[at] = out_l;
        w.out_right[at] = out_r;
        w.out_term[at] = e.loud_gain * (out_l * out_l + out_r * out_r) * 0.5f;
    }
}

// Piece q's outputs with HQ, after its plain gain stage.
template <uint8_t Style>
void hq_stage(kernel::HqState& hq, const Block& e, Scratch& w, Piece q) {
    if constexpr (saturates(Style)) {
        HqChunk c;
        for (uint32_t from = q.from; from < q.to; from += HqChunk::kSize) {
            const uint32_t n = std::min(HqChunk::kSize, q.to - from);
            hq_laws<Style>(e, w, from, n, c);
            const bool whole = hq_runs_whole(e, n, c);
            whole ? hq_up_whole(hq, e, n, e.hq.pole, c) : hq_up(hq, e, n, e.hq.pole, c);
            hq_shaped<Style>(e, n, c);
            hq_fit(hq, e, n, c);
            hq_residuals(e, n, c);
            hq_down(hq, e, w, from, n, whole, c);
        }
    }
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_HQ_INL_H
