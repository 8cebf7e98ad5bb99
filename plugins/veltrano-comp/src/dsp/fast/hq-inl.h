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
// plain wet value, its gain and law, and the values at four times the rate.
struct HqChunk {
    static constexpr uint32_t kSize = kPiece;
    static constexpr uint32_t kLanes = 2;
    alignas(64) float v[kLanes][kSize], plain[kLanes][kSize];
    alignas(64) float gain[kLanes][kSize], k[kLanes][kSize], q[kLanes][kSize], slope[kLanes][kSize];
    alignas(64) float shaped[kLanes][4 * kSize], linear[kLanes][4 * kSize];
    alignas(64) float k4[kLanes][4 * kSize], q4[kLanes][4 * kSize];
    alignas(64) float base_linear[kLanes][kSize];
    // The run forms' results: gains at four times the rate, the smoothed
    // gain, the signal at four times the rate, the residual brought down.
    alignas(64) float g4[kLanes][4 * kSize], smoothed[kLanes][kSize], v4[kLanes][4 * kSize], down[kLanes][kSize];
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

// Up to four times the rate, value by value: each lane's products with its
// gain, the linear parts they leave, and the laws held for the four values.
void hq_up(kernel::HqState& hq, const Block& e, uint32_t n, float pole, HqChunk& c) {
    const uint32_t lanes = hq_lane_count(e.mode);
    for (uint32_t i = 0; i < n; ++i) {
        kernel::GainAtFourTimes gain{};
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            // The linked pair shares the first lane's gain.
            if (lane == 0 || e.mode == kDualMono)
                gain = kernel::gain_at_four_times(hq.lanes[lane].gain, c.gain[lane][i], pole);
            const std::array<float, 4> vs = kernel::upsample4(hq.lanes[lane].signal, c.v[lane][i]);
            const float slope = c.slope[lane][i];
            for (uint32_t j = 0; j < 4; ++j) {
                c.shaped[lane][4 * i + j] = vs[j] * gain.g[j];
                c.linear[lane][4 * i + j] = slope * vs[j] * gain.smoothed;
                c.k4[lane][4 * i + j] = c.k[lane][i];
                c.q4[lane][4 * i + j] = c.q[lane][i];
            }
            c.base_linear[lane][i] = slope * c.v[lane][i] * gain.smoothed;
        }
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
void hq_up_whole(kernel::HqState& hq, const Block& e, uint32_t n, float pole, HqChunk& c) {
    const bool dual = e.mode == kDualMono, two = hq_lane_count(e.mode) == 2;
    kernel::HqLane& first = hq.lanes[0];
    kernel::HqLane& second = hq.lanes[1];
    kernel::Upsampler4 spare_gain, spare_signal;
    // The linked pair shares the first lane's gain.
    kernel::smooth_gains(first.gain, c.gain[0], pole, c.smoothed[0], n);
    if (dual) kernel::smooth_gains(second.gain, c.gain[1], pole, c.smoothed[1], n);
    upsample4_four({&first.gain.up, dual ? &second.gain.up : &spare_gain, &first.signal,
                    two ? &second.signal : &spare_signal},
                   {c.gain[0], c.gain[dual ? 1 : 0], c.v[0], c.v[two ? 1 : 0]}, {c.g4[0], c.g4[1], c.v4[0], c.v4[1]},
                   n);
    for (uint32_t lane = 0; lane < hq_lane_count(e.mode); ++lane) {
        const uint32_t gain_lane = dual ? lane : 0;
        for (uint32_t i = 0; i < n; ++i) {
            const float slope = c.slope[lane][i], smoothed = c.smoothed[gain_lane][i];
            for (uint32_t j = 0; j < 4; ++j) {
                const float v = c.v4[lane][4 * i + j];
                c.shaped[lane][4 * i + j] = v * c.g4[gain_lane][4 * i + j];
                c.linear[lane][4 * i + j] = slope * v * smoothed;
                c.k4[lane][4 * i + j] = c.k[lane][i];
                c.q4[lane][4 * i + j] = c.q[lane][i];
            }
            c.base_linear[lane][i] = slope * c.v[lane][i] * smoothed;
        }
    }
}

// The shapers' residuals at four times the rate.
template <uint8_t Style>
void hq_residuals(const Block& e, uint32_t n, HqChunk& c) {
    const D d;
    for (uint32_t lane = 0; lane < hq_lane_count(e.mode); ++lane)
        for (uint32_t i = 0; i < vector_end(4 * n); i += uint32_t(hn::Lanes(d))) {
            const V u = hn::Load(d, c.shaped[lane] + i);
            const V k = hn::Load(d, c.k4[lane] + i);
            const V arg = has_even_term(Style) ? hn::Mul(k, hn::MulAdd(hn::Mul(hn::Load(d, c.q4[lane] + i), u), u, u))
                                               : hn::Mul(k, u);
            hn::Store(hn::Sub(tanh_ratio(d, arg, k), hn::Load(d, c.linear[lane] + i)), d, c.shaped[lane] + i);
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
                        {c.shaped[0], c.shaped[two ? 1 : 0]}, {c.down[0], c.down[1]}, n);
    }
    for (uint32_t i = 0; i < n; ++i) {
        hq.share = kernel::hq_next_share(hq.share, e.hq.on, e.hq.step);
        float wet[2];
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            kernel::HqLane& st = hq.lanes[lane];
            const float plain = c.plain[lane][i];
            const float* r = c.shaped[lane] + 4 * i;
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
            hq_residuals<Style>(e, n, c);
            hq_down(hq, e, w, from, n, whole, c);
        }
    }
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_HQ_INL_H
