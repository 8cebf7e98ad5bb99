// The fast engine, compiled once per instruction set by Highway's
// foreach_target and picked at load time by what the processor offers; the
// baseline build runs on any x86-64 processor.
//
// A run goes through in stages. Vector passes do everything without a
// recurrence: detector inputs, levels and their logarithms, the static curve,
// makeup, the reduction as a gain, saturation, mix, loudness terms and match
// targets, and the block's peaks. Short scalar passes do the recurrences with
// the reference engine's own arithmetic: sidechain filters, mean squares,
// envelopes (branch-free; a piece in which a value needed the reference's
// per-sample flush is stepped again with it), loudness and the match
// glide. The run is cut into pieces, and the recurrences of neighbouring
// pieces share one loop, so that their chains overlap. The only
// approximations are the engine's own polynomial logarithm and exponential,
// a rational tanh and, for FET, the tolerance its settled reductions meet.
// FET listens to its own output: with one detector, its reductions are
// settled by passes over each piece (FetSettle); Dual Mono's pair runs
// sample by sample in vector registers.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/fast_engine.cpp"
// Not built: AVX-512 (untested on the machines this is measured on) and SSSE3
// (little over the baseline that SSE4 does not give); each would only add
// build time and code size.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL | HWY_SSSE3)
#endif
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef VELTRANO_FAST_ENGINE_SHARED
#define VELTRANO_FAST_ENGINE_SHARED

#include <cpuid.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cfloat>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "dsp/biquad_kernel.h"
#include "dsp/detector_kernel.h"
#include "dsp/fast_engine.h"
#include "dsp/flush.h"
#include "dsp/loudness_match.h"
#include "dsp/output_kernel.h"

namespace veltrano::fast {

// Every lane count divides this.
constexpr uint32_t kRun = kFastRunCapacity;
static_assert(kRun % 16 == 0);

// 20 log10(x) = ln(x) × 20 / ln(10).
constexpr float kDbPerNeper = 8.6858896f;

// One run's inputs and intermediate values, padded to the full capacity so
// that every vector pass runs over whole vectors. It lives in the instance's
// FastEngineScratch.
struct alignas(64) Scratch {
    float left[kRun], right[kRun], sc_left[kRun], sc_right[kRun];
    float thresh[kRun], slope[kRun], makeup_db[kRun], mix[kRun];
    float x_a[kRun], x_b[kRun];            // detector inputs
    float level_a[kRun], level_b[kRun];    // mean squares, then levels in dB
    float gr_a[kRun], gr_b[kRun];          // reductions, dB
    float out_left[kRun], out_right[kRun], gr[kRun];
    float wet_a[kRun], wet_b[kRun];        // the values each detector's feedback reads
    float term_a[kRun], term_b[kRun];      // mean-square terms
    float in_term[kRun], out_term[kRun];   // loudness terms
    float in_ms[kRun], out_ms[kRun], match[kRun];
    // FET's settled feedback (FetSettle), per detector: red[i + 1] the
    // reduction of sample i, red[0] the one before the run; fed[i] the size
    // of sample i - 1's wet value at red[i], one vector longer than a run.
    // The targets linearised as offset + slope × red[i], Dual Mono's two
    // detectors interleaved.
    float fet_red[2][kRun + 16], fet_fed[2][kRun + 16];
    float fet_offset[2 * kRun], fet_slope[2 * kRun];
    // The pair the detectors read: the filtered sidechain, or the input
    // itself when it is its own unfiltered sidechain.
    const float* detect_left;
    const float* detect_right;
};
static_assert(sizeof(Scratch) <= sizeof(FastEngineScratch) && alignof(Scratch) <= alignof(FastEngineScratch));
static_assert(std::is_trivially_default_constructible_v<Scratch>);


// The run-constant part of the engine.
struct Block {
    kernel::DetectorBlock detector;
    kernel::FilterSwitches filters;
    ShaperSlopes shaper;
    uint8_t style, mode;
    bool auto_makeup, loud_match;
    float c_loud, loud_gain, c_match;

    explicit Block(const BlockSettings& s)
        : detector(kernel::make_detector_block(s)),
          filters(kernel::filter_switches(s)),
          shaper(kernel::shaper_slopes(s.style, s.all_btn)),
          style(known_style(s.style)),
          mode(s.stereo_mode < 4 ? s.stereo_mode : uint8_t(kStereo)),
          auto_makeup(s.auto_makeup),
          loud_match(s.loud_match),
          c_loud(s.c_loud),
          loud_gain(1.0f - s.c_loud),
          c_match(s.c_match) {}
};

// The reference's one-pole with its per-sample flush, for runs in which a
// value needs flushing (a tiny or non-finite one): the state is cleared
// exactly where the reference engine clears it. Returns the last state.
inline float one_pole_exact(float c, const float* u, float* y, uint32_t n, float state, float limit) {
    for (uint32_t i = 0; i < n; ++i) y[i] = state = flush_state(c * state + u[i], limit);
    return state;
}

// A run goes through in pieces, so that the recurrences of neighbouring
// pieces can share one serial loop (see run_pipelined).
constexpr uint32_t kPiece = 64;
static_assert(kRun % kPiece == 0 && kPiece % 16 == 0);

struct Piece {
    uint32_t from = 0, to = 0;
    uint32_t size() const { return to - from; }
};

// Piece k of a run of n samples; empty before the first and after the last.
inline Piece piece_of(int k, uint32_t n) {
    const uint32_t from = uint32_t(k) * kPiece;
    if (k < 0 || from >= n) return {};
    return {from, std::min(from + kPiece, n)};
}

}  // namespace veltrano::fast

#endif  // VELTRANO_FAST_ENGINE_SHARED

// The laws' vector forms, beside their scalar forms, once per instruction set.
#include "dsp/detector_kernel.h"
#include "dsp/loudness_match.h"
#include "dsp/output_kernel.h"
#include "dsp/routing.h"
#include "dsp/static_curve.h"

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;

// The end of the whole vectors that cover a run of n samples: the vector
// passes stop there, so a short run costs what its length needs.
HWY_INLINE uint32_t vector_end(uint32_t n) {
    const uint32_t lanes = uint32_t(hn::Lanes(D()));
    return (n + lanes - 1) / lanes * lanes;
}

// Copies of a run into and out of the scratch arrays, in whole vectors: a
// library copy of a few hundred bytes costs more in start-up than in moving.
HWY_INLINE uint32_t copy_vectors(float* dst, const float* src, uint32_t n) {
    const D d;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    uint32_t i = 0;
    for (; i + lanes <= n; i += lanes) hn::StoreU(hn::LoadU(d, src + i), d, dst + i);
    return i;
}

HWY_INLINE void copy_out(float* dst, const float* src, uint32_t n) {
    for (uint32_t i = copy_vectors(dst, src, n); i < n; ++i) dst[i] = src[i];
}

// The run's n values, then zeros to the end of their last vector. `dst` is a
// scratch array: the zeros go in as one aligned vector under the last
// values, where a fill would be a library call per array.
HWY_INLINE void copy_padded(float* dst, const float* src, uint32_t n) {
    const D d;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    if (n % lanes != 0) hn::Store(hn::Zero(d), d, dst + n / lanes * lanes);
    copy_out(dst, src, n);
}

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

// One one-pole recurrence of a run: y[i] = c y[i-1] + u[i], starting from
// and ending in `state`.
struct Pole {
    float c;
    const float* u;
    float* y;
    float* state;
    float limit;
};

// The state at the end of a piece, flushed as the reference flushes it;
// true if the piece has to be stepped again. Only a value that is not finite
// matters: a non-finite term or input keeps every later state of its
// recurrence non-finite, so the piece's last state tells whether one reached
// it, and the piece is then stepped again with the per-sample flush, so that
// it spoils only its own sample. A value below the limit is cleared here
// instead of on the sample where it fell below it: up to a piece later,
// which moves nothing by more than the limit itself.
inline bool flush_at_end(float& state, float limit) {
    const float magnitude = std::fabs(state);
    if (!(magnitude <= FLT_MAX)) return true;
    if (magnitude < limit) state = 0.0f;
    return false;
}

// The last value of a piece repeated up to the end of its last vector.
HWY_INLINE void pad_piece(float* y, Piece q) { std::fill(y + q.to, y + vector_end(q.to), y[q.to - 1]); }

// One recurrence stepped sample by sample, rounding exactly as the reference
// engine rounds it: a float one-pole this slow carries a rounding bias of up
// to 1 / (1 - c) units in the last place, which only the same operations in
// the same order reproduce. The reference flushes every sample; here the
// state is flushed after each piece (flush_at_end).
struct PoleRun {
    Pole p{};
    float s = 0.0f;
    float piece_start = 0.0f;

    PoleRun() = default;
    explicit PoleRun(const Pole& pole) : p(pole), s(*pole.state), piece_start(s) {}
    HWY_INLINE void step(uint32_t i) { p.y[i] = s = p.c * s + p.u[i]; }

    // After piece q: whether it had to be stepped again with the flush.
    HWY_INLINE bool finish_piece(Piece q) {
        if (q.size() == 0) return false;
        const bool again = flush_at_end(s, p.limit);
        if (again) step_again(q);
        pad_piece(p.y, q);
        piece_start = s;
        return again;
    }

    // Piece q stepped again with the flush, its terms having changed.
    HWY_INLINE void finish_piece_exact(Piece q) {
        step_again(q);
        piece_start = s;
    }

    // The whole run as one piece, then the state stored.
    HWY_INLINE bool finish(uint32_t n) {
        const bool again = finish_piece({0, n});
        *p.state = s;
        return again;
    }

  private:
    // The state goes to the call by value, so that the run's object stays
    // local to its loop: a call that received it would make every store to
    // the run's arrays a possible change of `s`, which then goes through
    // memory on every sample's chain.
    HWY_INLINE void step_again(Piece q) {
        s = one_pole_exact(p.c, p.u + q.from, p.y + q.from, q.size(), piece_start, p.limit);
        pad_piece(p.y, q);
    }
};

// The four sidechain filters of a run, held in registers by the loops.
struct Filters {
    Biquad hpf_left, hpf_right, lpf_left, lpf_right;

    Filters() = default;
    explicit Filters(const DspState& dsp)
        : hpf_left(dsp.hpf_left), hpf_right(dsp.hpf_right), lpf_left(dsp.lpf_left), lpf_right(dsp.lpf_right) {}
    void store(DspState& dsp) const {
        dsp.hpf_left = hpf_left;
        dsp.hpf_right = hpf_right;
        dsp.lpf_left = lpf_left;
        dsp.lpf_right = lpf_right;
    }
};

// One transposed direct form II step with the reference's operations but
// without its flush, which would stand on the recurrence's chain.
HWY_INLINE float biquad_unflushed(Biquad& f, float x) {
    const float y = f.b0 * x + f.s1;
    f.s1 = f.b1 * x - f.a1 * y + f.s2;
    f.s2 = f.b2 * x - f.a2 * y;
    return y;
}

// Piece q of the sidechain filtered with the reference's per-sample flush,
// from the run's own input.
void filter_exact(Filters& f, const kernel::FilterSwitches& on, Scratch& w, const SampleRun& run, Piece q) {
    for (uint32_t i = q.from; i < q.to; ++i) {
        float fl = run.sc_left[i], fr = run.sc_right[i];
        if (on.hpf_on) {
            fl = kernel::biquad_step(f.hpf_left, fl);
            fr = kernel::biquad_step(f.hpf_right, fr);
        }
        if (on.lpf_on) {
            fl = kernel::biquad_step(f.lpf_left, fl);
            fr = kernel::biquad_step(f.lpf_right, fr);
        }
        w.sc_left[i] = fl;
        w.sc_right[i] = fr;
    }
}

// The filters' states flushed after a piece; true if a non-finite value
// reached one, when the piece has to be filtered again with the flush.
bool flush_filters(Filters& f, const kernel::FilterSwitches& on) {
    bool again = false;
    const auto flush = [&](Biquad& b) {
        again = flush_at_end(b.s1, kernel::kBiquadStateFlush) || again;
        again = flush_at_end(b.s2, kernel::kBiquadStateFlush) || again;
    };
    if (on.hpf_on) {
        flush(f.hpf_left);
        flush(f.hpf_right);
    }
    if (on.lpf_on) {
        flush(f.lpf_left);
        flush(f.lpf_right);
    }
    return again;
}

// Detector inputs by routing, the per-sample slope and the makeup in dB.
void prepare(const Block& e, Scratch& w, Piece q) {
    const D d;
    const V half = hn::Set(d, 0.5f);
    for (uint32_t i = q.from; i < vector_end(q.to); i += uint32_t(hn::Lanes(d))) {
        const V fl = hn::Load(d, w.detect_left + i), fr = hn::Load(d, w.detect_right + i);
        if (e.mode == kDualMono) hn::Store(fr, d, w.x_b + i);
        hn::Store(detector_input(d, e.mode, fl, fr), d, w.x_a + i);

        const V thresh = hn::Load(d, w.thresh + i);
        const V slope = ratio_slope(d, hn::Load(d, w.slope + i));  // slope held the ratio
        hn::Store(slope, d, w.slope + i);
        hn::Store(makeup_db(d, thresh, hn::Load(d, w.makeup_db + i), slope, e.auto_makeup), d, w.makeup_db + i);

        // The input's loudness term, with the reference's operations.
        const V left = hn::Load(d, w.left + i), right = hn::Load(d, w.right + i);
        const V power = hn::Add(hn::Mul(left, left), hn::Mul(right, right));
        hn::Store(hn::Mul(hn::Mul(hn::Set(d, e.loud_gain), power), half), d, w.in_term + i);
    }
}

// The mean-square terms of the RMS laws, with the reference's operations.
void mean_square_terms(const kernel::DetectorBlock& b, const float* x, float* term, Piece q) {
    const D d;
    const V gain = hn::Set(d, b.rms_gain);
    for (uint32_t i = q.from; i < vector_end(q.to); i += uint32_t(hn::Lanes(d))) {
        const V xv = hn::Load(d, x + i);
        hn::Store(hn::Mul(hn::Mul(gain, xv), xv), d, term + i);
    }
}

// The input's loudness: independent of everything else, so it is stepped
// inside the detectors' serial loop, where it costs no latency of its own.
Pole input_loudness(DspState& dsp, const Block& e, Scratch& w) {
    return {e.c_loud, w.in_term, w.in_ms, &dsp.loud_in_ms, kernel::kLoudnessFlush};
}

// Whether this instruction set holds two detectors side by side in one
// vector; the scalar baseline has one lane.
constexpr bool kPairedLanes = HWY_TARGET != HWY_SCALAR;

// N detectors' attack, hold and release, one per vector lane: the
// reference's arithmetic with every choice made by selecting between values
// computed either way, so the same bits without the branches the processor
// mispredicts whenever the reduction turns. Two lanes (Dual Mono) make the
// two detectors one chain of instructions instead of two.
//
// The reference flushes both envelopes on every sample. Where an attack step
// is smaller than the limit, that keeps a reduction at 0 dB for good, which
// an envelope flushed now and then would leave, creeping toward its target.
// A flush on the chain would cost every sample its latency, so the steps
// only note, beside the chain, whether a value fell strictly between 0 and
// the limit; a piece in which one did is stepped again with the flush
// (step<..., kFlushed>), from where it started.
constexpr bool kFlushed = true;

template <size_t N>
struct Envelope {
    using DN = hn::CappedTag<float, N>;
    using VN = hn::Vec<DN>;
    using DU = hn::RebindToUnsigned<DN>;
    using VU = hn::Vec<DU>;

    std::array<DetectorState*, N> st;
    const kernel::DetectorBlock& b;
    DN d;
    // The values one sample hands the next. The sample loops step a local
    // copy: in the object, which a store to the run's arrays may alias, they
    // would go through memory on every sample's chain.
    struct Carried {
        VN env, slow, hold;
        // The smallest flush key (below) of the values stepped since the
        // last check.
        VU smallest_key = hn::Set(DU(), ~0u);
    };
    Carried c;
    // The block's constants, held here: a store to the run's arrays could
    // alias the block, which would make every sample load them again.
    VN c_attack, attack_gain, c_release, release_gain, c_slow, slow_gain, hold_samples, fast_release, fast_to_slow;
    VN flush_limit = hn::Set(d, kernel::kEnvelopeFlushDb), largest = hn::Set(d, FLT_MAX);
    bool auto_rel, weighted;

    VN gather(float DetectorState::*field) const {
        alignas(16) float v[4] = {};
        for (size_t k = 0; k < N; ++k) v[k] = st[k]->*field;
        return hn::LoadU(d, v);
    }
    void scatter(float DetectorState::*field, VN v) const {
        alignas(16) float out[4] = {};
        hn::StoreU(v, d, out);
        for (size_t k = 0; k < N; ++k) st[k]->*field = out[k];
    }

    Envelope(std::array<DetectorState*, N> states, const kernel::DetectorBlock& block)
        : st(states),
          b(block),
          c{gather(&DetectorState::env), gather(&DetectorState::slow), gather(&DetectorState::hold_count)},
          c_attack(hn::Set(d, block.c_attack)),
          attack_gain(hn::Set(d, block.attack_gain)),
          c_release(hn::Set(d, block.c_release)),
          release_gain(hn::Set(d, block.release_gain)),
          c_slow(hn::Set(d, block.c_slow)),
          slow_gain(hn::Set(d, block.slow_gain)),
          hold_samples(hn::Set(d, block.hold_samples)),
          fast_release(hn::Set(d, block.fast_release)),
          fast_to_slow(hn::Set(d, block.fast_to_slow)),
          auto_rel(block.auto_rel),
          weighted(block.split == kTransient || block.split == kSustain) {}
    ~Envelope() {
        scatter(&DetectorState::env, c.env);
        scatter(&DetectorState::slow, c.slow);
        scatter(&DetectorState::hold_count, c.hold);
    }

    // The reference's flushes.
    HWY_INLINE VN flush_reduction(VN v) const { return hn::IfThenZeroElse(hn::Lt(hn::Abs(v), flush_limit), v); }
    HWY_INLINE VN flush_slow(VN v) const {
        const VN size = hn::Abs(v);
        return hn::IfThenElseZero(hn::And(hn::Ge(size, flush_limit), hn::Le(size, largest)), v);
    }

    // Both envelopes stay within [-60, 0] dB, finite, so that the flush
    // changes one only where it lies strictly between minus the limit and
    // 0: the negative floats nearest 0, whose bits less those of the
    // smallest negative one are the only keys under the limit's (0 and -0
    // wrap to large ones). One integer step and a minimum beside the chain.
    HWY_INLINE VU flush_key(VN v) const { return hn::Sub(hn::BitCast(DU(), v), hn::Set(DU(), 0x80000001u)); }
    HWY_INLINE void note_flushes(Carried& s, VN reduction, VN slow) const {
        s.smallest_key = hn::Min(s.smallest_key, hn::Min(flush_key(reduction), flush_key(slow)));
    }
    // Whether a value stepped since the last call needed a flush; starts
    // the next stretch.
    HWY_INLINE bool needed_flush(Carried& s) const {
        const VU limit_key = flush_key(hn::Neg(flush_limit));
        const bool needed = !hn::AllTrue(DU(), hn::Eq(hn::Min(s.smallest_key, limit_key), limit_key));
        s.smallest_key = hn::Set(DU(), ~0u);
        return needed;
    }

    // The slow envelope's step toward target t, before its flush. Both of
    // its steps, then the choice: the comparison runs beside the arithmetic
    // instead of before it.
    HWY_INLINE VN slow_step(VN slow, VN t) const {
        const auto slow_attacks = hn::Gt(slow, t);
        const VN slow_attacked = envelope_step(c_attack, attack_gain, slow, t);
        const VN slow_released = envelope_step(c_slow, slow_gain, slow, t);
        return hn::IfThenElse(slow_attacks, slow_attacked, slow_released);
    }

    // The reductions for targets t; x holds each lane's detector input.
    template <uint8_t Style, bool Plain = false, bool Flushed = false>
    HWY_INLINE VN step(Carried& s, const float* x, VN t) {
        VN& env = s.env;
        VN& slow = s.slow;
        VN& hold = s.hold;
        const VN zero = hn::Zero(d), one = hn::Set(d, 1.0f);
        const VN ca = c_attack, ga = attack_gain;
        VN r = c_release, rg = release_gain;
        if (!Plain && auto_rel) {
            r = release_coefficient(d, slow, fast_release, fast_to_slow);
            rg = hn::Sub(one, r);
        }
        // Opto's release blends in the slow envelope before its flush.
        const VN slow_stepped = slow_step(slow, t);
        slow = Flushed ? flush_slow(slow_stepped) : slow_stepped;

        const VN attacked = envelope_step(ca, ga, env, t);
        const VN released = blend_slow<Style>(d, envelope_step(r, rg, env, t), slow_stepped);
        const auto attack = hn::Gt(env, t);
        VN out;
        if constexpr (Plain) {
            out = hn::IfThenElse(attack, attacked, released);
        } else {
            const auto holding = hn::AndNot(attack, hn::Gt(hold, zero));
            out = hn::IfThenElse(attack, attacked, hn::IfThenElse(holding, env, released));
            hold = hn::IfThenElse(attack, hold_samples, hn::IfThenElse(holding, hn::Sub(hold, one), hold));
        }
        if constexpr (Flushed) {
            out = flush_reduction(out);
        } else {
            note_flushes(s, out, slow);
        }
        env = out;

        if (Plain || !weighted) return out;
        alignas(16) float reported[4] = {};
        hn::StoreU(out, d, reported);
        for (size_t k = 0; k < N; ++k) {
            const float amount = kernel::transient_amount(*st[k], x[k], b);
            reported[k] *= b.split == kTransient ? amount : 1.0f - amount;
        }
        return hn::LoadU(d, reported);
    }
};

using Envelope1 = Envelope<1>;

// The static curve's target of every sample of piece q, from the level law
// applied to the detector inputs x and, for the RMS laws, the mean squares
// already in `level`, which the targets replace. The level is taken as its
// square, whose decibels are halved: the same level within 1e-6 dB without
// a square root, the costliest instruction of the pass.
void targets(uint8_t style, const kernel::DetectorBlock& b, const Scratch& w, const float* x, float* level, Piece q) {
    const D d;
    const V floor = hn::Set(d, kernel::kLevelFloor * kernel::kLevelFloor);
    const V two = hn::Set(d, 2.0f), half = hn::Set(d, 0.5f);
    for (uint32_t i = q.from; i < vector_end(q.to); i += uint32_t(hn::Lanes(d))) {
        const V xv = hn::Load(d, x + i);
        const V peak = hn::Mul(xv, xv);
        V v = peak;
        const LevelLaw law = character(style).level;
        if (law == LevelLaw::PeakOrRms) {
            const V mean_square = hn::Load(d, level + i);
            v = hn::IfThenElse(hn::Gt(mean_square, peak), mean_square, peak);  // a NaN mean square leaves the peak
        } else if (law == LevelLaw::SineRms) {
            v = hn::Mul(hn::Load(d, level + i), two);  // (RMS × √2)²
        }
        const V floored = hn::IfThenElse(hn::Gt(v, floor), v, floor);  // a NaN level counts as the floor
        const V level_db = hn::Mul(quick_db(d, floored), half);
        hn::Store(detector_target(d, b, level_db, hn::Load(d, w.thresh + i), hn::Load(d, w.slope + i)), d, level + i);
    }
}

// The targets of piece q as the reference computes them, bit for bit, for
// runs in which the hold counts: an attack step re-arms the hold, and a
// reduction that stalls a unit in the last place short of its target goes on
// attacking or not by that unit, for the whole hold.
template <uint8_t Style>
void exact_targets(const kernel::DetectorBlock& b, const Scratch& w, const float* x, float* level, Piece q) {
    for (uint32_t i = q.from; i < q.to; ++i) {
        const float law = kernel::open_loop_level<Style>(std::fabs(x[i]), level[i]);
        const float level_db = kernel::to_db_of_floored(kernel::floored_level(law));
        level[i] = kernel::detector_target(level_db, w.thresh[i], w.slope[i], b);
    }
    pad_piece(level, q);
}

// Whether the hold counts in this run: it is armed, or still counting down
// after it was turned off.
bool hold_counts(const DspState& dsp, const Block& e) {
    return e.detector.hold_samples > 0.0f || dsp.det_a.hold_count > 0.0f || dsp.det_b.hold_count > 0.0f;
}

// FET's detectors listen to their own output, so every sample's level waits
// for the previous sample's gain: the loop below is one serial chain, and
// what it costs per sample is the sum of its latencies. Everything that does
// not wait for the previous sample (the threshold's and the makeup's
// offsets, the curve's per-sample slopes, the drive's tanh) is worked out
// beside the chain. The envelope keeps the reference's own operations: a
// slow float one-pole settles where its rounding stalls it.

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

// N FET detectors, one per vector lane (two: Dual Mono). The feedback's
// level 0.35 tanh(|y|) / tanh(k) is carried as the parts of both tanh
// (tanh(x) = x p / q): with W = 0.35 |y| q_k and K = k p_k, the level
// a + W p / (q K) (a = 0.65 |x|) is (a K q + W p) / (q K), whose logarithm
// is a difference of logarithms computed side by side, where the quotients
// would put divisions on the chain. Only the magnitude of the output is
// needed here: tanh is odd and rising, so the larger of two shaped
// magnitudes is tanh of the larger argument. The wet values themselves come
// from the vector gain stage afterwards.
template <size_t N>
struct FetDetector {
    using DN = typename Envelope<N>::DN;
    using VN = typename Envelope<N>::VN;

    Envelope<N> env;
    DN d;
    // What one sample hands the next, stepped in a local copy as the
    // envelopes' own.
    struct Carried {
        typename Envelope<N>::Carried env;
        VN z, w, kp;      // y², W and K of the level above
        VN clamped;       // |y| clamped at 9, where tanh is 1 within 3e-8
        VN y, k;          // the last shaper argument and drive, for the stored feedback
        VN whole, scale;  // the integer part of the gain's exponent and its power of 2
    };
    Carried c;
    // The static curve's constants, in registers: a store to the run's
    // arrays could alias the block.
    IntoCurve<DN> curve;

    FetDetector(std::array<DetectorState*, N> states, const kernel::DetectorBlock& b)
        : env(states, b),
          c(carried(env)),
          curve(d, b.half_knee, b.knee_db, b.floor_db) {}
    // The stored feedback is the last sample's; k = 0 marks a run without one.
    ~FetDetector() {
        env.c = c.env;
        const VN fed = tanh_ratio(d, c.y, hn::Max(c.k, hn::Set(d, 1.0f)));
        env.scatter(&DetectorState::feedback, hn::IfThenElse(hn::Eq(c.k, hn::Zero(d)), c.y, fed));
    }
    // The stored feedback as W at z = 0 and K = 1, where p = q = 1.
    static Carried carried(const Envelope<N>& e) {
        const DN d;
        const VN feedback = e.gather(&DetectorState::feedback);
        const VN whole = hn::Round(hn::Mul(e.c.env, hn::Set(d, kLog2PerDb)));
        const VN w = hn::Mul(hn::Set(d, kernel::kFetFeedbackWeight), hn::Abs(feedback));
        return {e.c, hn::Zero(d), w, hn::Set(d, 1.0f), hn::Zero(d), feedback, hn::Zero(d), whole, fet_pow2(d, whole)};
    }

    // One sample; returns the reductions. x holds each lane's detector
    // input, `left` each lane's channel value as the routing sees it; the
    // linked detector (one lane) also has `right`.
    template <bool Flushed = false>
    HWY_INLINE VN step(Carried& s, const float* x, float thresh, float slope, float makeup_db, VN left, VN right,
                       bool linked, const ShaperSlopes& shaper) {
        const kernel::DetectorBlock& b = env.b;
        const VN one = hn::Set(d, 1.0f);
        const VN neg_slope = hn::Set(d, -(b.fixed_ratio ? b.fixed_slope : slope));
        const VN offset = hn::Set(d, curve.half_knee_offset(b.half_knee) - thresh);

        // The level, floored at 1e-6; a NaN level counts as the floor (Max
        // gives its second operand for a NaN first one).
        const VN a = hn::Mul(hn::Set(d, kernel::kFetInputWeight), hn::Abs(hn::LoadU(d, x)));
        // |y| > 2 (or NaN) is rare: a branch, so that the usual case's chain
        // is the shorter polynomials'.
        TanhParts<VN> fed;
        if (HWY_LIKELY(hn::AllTrue(d, hn::Le(s.z, hn::Set(d, 4.0f))))) {
            fed = fet_tanh_parts_small(d, s.z);
        } else {
            fed = tanh_parts(d, s.clamped);
        }
        const VN den = hn::Mul(fed.q, s.kp);
        const VN level = hn::Max(hn::MulAdd(s.w, fed.p, hn::Mul(hn::Mul(a, s.kp), fed.q)),
                                 hn::Mul(hn::Set(d, kernel::kLevelFloor), den));
        const VN into = fet_db(d, level, hn::Sub(offset, fet_db(d, den, hn::Zero(d))));
        const VN gr = env.template step<kFet, false, Flushed>(s.env, x, curve.gain(d, into, neg_slope));

        // The gain, makeup included, 2^t as 2^r 2^whole, whole the last
        // sample's integer part unless t moved too far from it: a branch the
        // processor predicts, where the rounding would stand on the chain.
        const VN per_db = hn::Set(d, kLog2PerDb), makeup = hn::Set(d, makeup_db * kLog2PerDb);
        VN r = hn::MulAdd(gr, per_db, hn::Sub(makeup, s.whole));
        if (HWY_UNLIKELY(!hn::AllTrue(d, hn::Le(hn::Abs(r), hn::Set(d, 0.75f))))) {
            const VN t = hn::MulAdd(gr, per_db, makeup);
            s.whole = hn::Round(t);
            s.scale = fet_pow2(d, s.whole);
            r = hn::Sub(t, s.whole);
        }
        const VN gain = fet_exp2_near(d, r);

        // The shaper's argument k (u + q u²), u = v g, as (k v g)(1 + q v g).
        const VN drive = clamp(hn::Mul(gr, hn::Set(d, 1.0f / kernel::kFullDriveDb)), hn::Zero(d), one);
        const VN k = hn::MulAdd(hn::Set(d, shaper.drive), drive, one);
        const VN even = hn::Mul(hn::Set(d, shaper.even), drive);
        // The shaper's u + q u² is NaN for u = -inf, where this shorter form
        // would give +inf: -inf enters as the NaN it leads to.
        const auto argument = [&](VN v) {
            VN scaled = hn::Mul(v, s.scale);
            scaled = hn::IfThenElse(hn::Eq(scaled, hn::Set(d, -INFINITY)), hn::Set(d, NAN), scaled);
            return hn::Mul(hn::Mul(hn::Mul(k, scaled), gain), hn::MulAdd(hn::Mul(even, scaled), gain, one));
        };
        VN y = argument(left);
        if (linked) {
            // The linked feedback is the larger magnitude of the pair.
            const VN left_size = hn::Abs(y), right_size = hn::Abs(argument(right));
            y = hn::IfThenElse(hn::IsNaN(left_size), right_size,
                               hn::IfThenElse(hn::Gt(right_size, left_size), right_size, left_size));
        }
        // W and K. A NaN y makes W NaN, so the next level counts as the floor.
        const TanhParts<VN> tk = tanh_parts(d, k);
        s.z = hn::Mul(y, y);
        s.clamped = hn::Min(hn::Abs(y), hn::Set(d, 9.0f));
        const VN w = hn::Mul(s.clamped, hn::Mul(hn::Set(d, kernel::kFetFeedbackWeight), tk.q));
        s.w = hn::IfThenElse(hn::IsNaN(y), y, w);
        s.kp = hn::Mul(k, tk.p);
        s.y = y;
        s.k = k;
        return gr;
    }
};

// The serial chain of a routing with one detector (Stereo's linked pair,
// Mid Only, Side Only) over piece q, from the carried state c; `beside(i)`
// runs with each sample.
template <bool Flushed = false, class Beside>
HWY_INLINE void fet_single_chain(FetDetector<1>& det, FetDetector<1>::Carried& c, const Block& e, Scratch& w, Piece q,
                                 Beside beside) {
    const Envelope1::DN d1;
    const auto one = [&](float v) { return hn::Set(d1, v); };
    if (e.mode == kMidOnly || e.mode == kSideOnly) {
        const bool mid = e.mode == kMidOnly;
        for (uint32_t i = q.from; i < q.to; ++i) {
            beside(i);
            const float v = (mid ? w.left[i] + w.right[i] : w.left[i] - w.right[i]) * 0.5f;
            w.gr_a[i] = hn::GetLane(det.template step<Flushed>(c, w.x_a + i, w.thresh[i], w.slope[i], w.makeup_db[i],
                                                               one(v), one(0.0f), false, e.shaper));
        }
        return;
    }
    for (uint32_t i = q.from; i < q.to; ++i) {
        beside(i);
        w.gr_a[i] = hn::GetLane(det.template step<Flushed>(c, w.x_a + i, w.thresh[i], w.slope[i], w.makeup_db[i],
                                                           one(w.left[i]), one(w.right[i]), true, e.shaper));
    }
}

// Dual Mono's two detectors in one pair of lanes, one serial chain, over
// piece q.
template <bool Flushed = false, class Beside>
HWY_INLINE void fet_pair_chain(FetDetector<2>& pair, FetDetector<2>::Carried& c, const Block& e, Scratch& w, Piece q,
                               Beside beside) {
    for (uint32_t i = q.from; i < q.to; ++i) {
        beside(i);
        const float x[2] = {w.x_a[i], w.x_b[i]}, v[2] = {w.left[i], w.right[i]};
        const auto values = hn::LoadU(pair.d, v);
        const auto gr =
            pair.template step<Flushed>(c, x, w.thresh[i], w.slope[i], w.makeup_db[i], values, values, false, e.shaper);
        w.gr_a[i] = hn::GetLane(gr);
        w.gr_b[i] = hn::ExtractLane(gr, 1);
    }
}

// Dual Mono's two detectors one after the other, where the baseline has no
// pair of lanes, over piece q.
template <bool Flushed = false, class Beside>
HWY_INLINE void fet_lone_pair_chain(FetDetector<1>& left, FetDetector<1>::Carried& cl, FetDetector<1>& right,
                                    FetDetector<1>::Carried& cr, const Block& e, Scratch& w, Piece q, Beside beside) {
    const Envelope1::DN d1;
    const auto one = [&](float v) { return hn::Set(d1, v); };
    for (uint32_t i = q.from; i < q.to; ++i) {
        beside(i);
        w.gr_a[i] = hn::GetLane(left.template step<Flushed>(cl, w.x_a + i, w.thresh[i], w.slope[i], w.makeup_db[i],
                                                            one(w.left[i]), one(0.0f), false, e.shaper));
        w.gr_b[i] = hn::GetLane(right.template step<Flushed>(cr, w.x_b + i, w.thresh[i], w.slope[i], w.makeup_db[i],
                                                             one(w.right[i]), one(0.0f), false, e.shaper));
    }
}

// The transient followers, which the weighted steps advance in the
// detectors' own records: kept for a piece that is stepped again.
struct Followers {
    float fast_a, slow_a, fast_b, slow_b;
    explicit Followers(const DspState& dsp)
        : fast_a(dsp.det_a.trans_fast), slow_a(dsp.det_a.trans_slow), fast_b(dsp.det_b.trans_fast),
          slow_b(dsp.det_b.trans_slow) {}
    void restore(DspState& dsp) const {
        dsp.det_a.trans_fast = fast_a;
        dsp.det_a.trans_slow = slow_a;
        dsp.det_b.trans_fast = fast_b;
        dsp.det_b.trans_slow = slow_b;
    }
};

// The detectors of a run, each stepped as one serial chain; the run again
// with the flush where a value needed it.
void fet_detectors(DspState& dsp, const Block& e, Scratch& w, uint32_t n) {
    const kernel::DetectorBlock& b = e.detector;
    PoleRun in(input_loudness(dsp, e, w));
    const Followers followers(dsp);
    const Piece all{0, n};
    const auto step_loudness = [&](uint32_t i) { in.step(i); };
    const auto nothing = [](uint32_t) {};
    if (e.mode != kDualMono) {
        FetDetector<1> det({e.mode == kSideOnly ? &dsp.det_b : &dsp.det_a}, b);
        auto c = det.c;
        fet_single_chain(det, c, e, w, all, step_loudness);
        if (det.env.needed_flush(c.env)) {
            followers.restore(dsp);
            c = det.c;
            fet_single_chain<kFlushed>(det, c, e, w, all, nothing);
        }
        det.c = c;
    } else if constexpr (kPairedLanes) {
        FetDetector<2> pair({&dsp.det_a, &dsp.det_b}, b);
        auto c = pair.c;
        fet_pair_chain(pair, c, e, w, all, step_loudness);
        if (pair.env.needed_flush(c.env)) {
            followers.restore(dsp);
            c = pair.c;
            fet_pair_chain<kFlushed>(pair, c, e, w, all, nothing);
        }
        pair.c = c;
    } else {
        FetDetector<1> left({&dsp.det_a}, b), right({&dsp.det_b}, b);
        auto cl = left.c, cr = right.c;
        fet_lone_pair_chain(left, cl, right, cr, e, w, all, step_loudness);
        // Both checks run: each starts its detector's next stretch.
        const bool flush_left = left.env.needed_flush(cl.env), flush_right = right.env.needed_flush(cr.env);
        if (flush_left || flush_right) {
            followers.restore(dsp);
            cl = left.c;
            cr = right.c;
            fet_lone_pair_chain<kFlushed>(left, cl, right, cr, e, w, all, nothing);
        }
        left.c = cl;
        right.c = cr;
    }
    in.finish(n);
}

// A character's wet value of v at `gain` for the reduction gr: v × gain
// through the character's saturation.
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
            const VT dr = clamp(hn::Mul(gr, inv_full_drive), zero, one);
            const VT k = hn::MulAdd(drive, dr, one);
            const VT arg = !has_even_term(Style) ? hn::Mul(k, u) : hn::Mul(k, hn::MulAdd(hn::Mul(hn::Mul(even, dr), u), u, u));
            return tanh_ratio(d, arg, k);
        }
    }
};

// The wet pair, mix and loudness terms of every sample.
template <uint8_t Style>
void gain_stage(const Block& e, Scratch& w, Piece q) {
    const D d;
    const V log2_per_db = hn::Set(d, kLog2PerDb), half = hn::Set(d, 0.5f), one = hn::Set(d, 1.0f), zero = hn::Zero(d);
    const V loud_gain = hn::Set(d, e.loud_gain);
    const Shaper<Style, D> shaped(e.shaper);
    for (uint32_t i = q.from; i < vector_end(q.to); i += uint32_t(hn::Lanes(d))) {
        const V left = hn::Load(d, w.left + i), right = hn::Load(d, w.right + i);
        const V makeup = hn::Load(d, w.makeup_db + i);
        const V gr_a = hn::Load(d, w.gr_a + i);
        const V gain_a = quick_exp2(d, hn::Mul(hn::Add(gr_a, makeup), log2_per_db));
        V wl, wr, gr = gr_a;
        switch (e.mode) {
            case kDualMono: {
                const V gr_b = hn::Load(d, w.gr_b + i);
                wl = shaped(left, gain_a, gr_a);
                wr = shaped(right, quick_exp2(d, hn::Mul(hn::Add(gr_b, makeup), log2_per_db)), gr_b);
                gr = min_ignoring_nan(d, gr_a, gr_b);
                hn::Store(wl, d, w.wet_a + i);
                hn::Store(wr, d, w.wet_b + i);
                break;
            }
            case kMidOnly: {
                const V side = hn::Mul(hn::Sub(left, right), half);
                const V m = shaped(hn::Mul(hn::Add(left, right), half), gain_a, gr_a);
                wl = hn::Add(side, m);
                wr = hn::Sub(m, side);
                hn::Store(m, d, w.wet_a + i);
                break;
            }
            case kSideOnly: {
                const V mid = hn::Mul(hn::Add(left, right), half);
                const V s = shaped(hn::Mul(hn::Sub(left, right), half), gain_a, gr_a);
                wl = hn::Add(mid, s);
                wr = hn::Sub(mid, s);
                hn::Store(s, d, w.wet_a + i);
                break;
            }
            default:
                wl = shaped(left, gain_a, gr_a);
                wr = shaped(right, gain_a, gr_a);
                hn::Store(max_ignoring_nan(d, hn::Abs(wl), hn::Abs(wr)), d, w.wet_a + i);
                break;
        }
        const V a = clamp(hn::Load(d, w.mix + i), zero, one);
        const V dry = hn::Sub(one, a);
        const V out_l = hn::MulAdd(a, wl, hn::Mul(dry, left));
        const V out_r = hn::MulAdd(a, wr, hn::Mul(dry, right));
        hn::Store(out_l, d, w.out_left + i);
        hn::Store(out_r, d, w.out_right + i);
        hn::Store(gr, d, w.gr + i);
        const V power = hn::Add(hn::Mul(out_l, out_l), hn::Mul(out_r, out_r));
        hn::Store(hn::Mul(hn::Mul(loud_gain, power), half), d, w.out_term + i);
    }
}

// The reductions after piece q up to the end of its last vector, so that the
// vector passes read defined values.
void pad_reductions(Scratch& w, Piece q) {
    std::fill(w.gr_a + q.to, w.gr_a + vector_end(q.to), 0.0f);
    std::fill(w.gr_b + q.to, w.gr_b + vector_end(q.to), 0.0f);
}

// The match gain applied to piece q of the output.
void apply_match(Scratch& w, Piece q) {
    const D d;
    std::fill(w.match + q.to, w.match + vector_end(q.to), 1.0f);
    for (uint32_t i = q.from; i < vector_end(q.to); i += uint32_t(hn::Lanes(d))) {
        const V m = hn::Load(d, w.match + i);
        hn::Store(hn::Mul(hn::Load(d, w.out_left + i), m), d, w.out_left + i);
        hn::Store(hn::Mul(hn::Load(d, w.out_right + i), m), d, w.out_right + i);
    }
}

// Each detector's feedback: its channel's last wet value.
void store_feedback(DspState& dsp, const Block& e, const Scratch& w, uint32_t n) {
    DetectorState& first = e.mode == kSideOnly ? dsp.det_b : dsp.det_a;
    first.feedback = w.wet_a[n - 1];
    if (e.mode == kDualMono) dsp.det_b.feedback = w.wet_b[n - 1];
}

// The serial steps of each kind of piece. Every stage is copied into the
// loop that steps it and copied back afterwards: the loop's copy is local to
// it, so its values stay in registers, where a store to the run's arrays
// could otherwise change them as far as the compiler knows. Stages hold only
// what their steps need, so that the copies stay short.

// Nothing, where a stage has no part of its own.
struct Nothing {};

// The detectors' levels: the sidechain filters and the RMS laws' mean squares.
template <bool Filtered, bool Rms, bool Dual>
struct LevelStage {
    [[no_unique_address]] std::conditional_t<Filtered, Filters, Nothing> filters;
    [[no_unique_address]] std::conditional_t<Rms, PoleRun, Nothing> ms_a;
    [[no_unique_address]] std::conditional_t<Rms && Dual, PoleRun, Nothing> ms_b;
    Scratch* w;
    kernel::FilterSwitches on;
    uint8_t mode;
    float rms_gain;

    HWY_INLINE void step(uint32_t i) {
        if constexpr (Filtered) {
            float fl = w->sc_left[i], fr = w->sc_right[i];
            if (on.hpf_on) {
                fl = biquad_unflushed(filters.hpf_left, fl);
                fr = biquad_unflushed(filters.hpf_right, fr);
            }
            if (on.lpf_on) {
                fl = biquad_unflushed(filters.lpf_left, fl);
                fr = biquad_unflushed(filters.lpf_right, fr);
            }
            w->sc_left[i] = fl;
            w->sc_right[i] = fr;
            if constexpr (Rms) {
                // The mean squares' terms from the filtered pair, as the
                // vector pass would have made them.
                const hn::CappedTag<float, 1> d1;
                const float x = hn::GetLane(detector_input(d1, mode, hn::Set(d1, fl), hn::Set(d1, fr)));
                w->term_a[i] = rms_gain * x * x;
                if constexpr (Dual) w->term_b[i] = rms_gain * fr * fr;
            }
        }
        if constexpr (Rms) {
            ms_a.step(i);
            if constexpr (Dual) ms_b.step(i);
        }
    }
};

// The detectors' envelopes, with the input's loudness stepped beside them;
// Dual Mono's two detectors share a pair of vector lanes.
template <uint8_t Style, bool Dual, bool Plain>
struct EnvelopeStage {
    static constexpr size_t kLanes = Dual && kPairedLanes ? 2 : 1;
    static constexpr bool kSecond = Dual && kLanes == 1;  // Dual Mono's right detector on its own
    using Carried = typename Envelope<kLanes>::Carried;
    Envelope<kLanes>* env;
    Carried c;
    [[no_unique_address]] std::conditional_t<kSecond, Envelope<1>*, Nothing> env_b;
    [[no_unique_address]] std::conditional_t<kSecond, typename Envelope<1>::Carried, Nothing> c_b;
    PoleRun in;
    Scratch* w;

    template <bool Flushed = false>
    HWY_INLINE void follow(uint32_t i) {
        if constexpr (!Dual) {
            w->gr_a[i] =
                hn::GetLane(env->template step<Style, Plain, Flushed>(c, w->x_a + i, hn::Set(env->d, w->level_a[i])));
        } else if constexpr (!kSecond) {
            const float x[2] = {w->x_a[i], w->x_b[i]};
            const float t[2] = {w->level_a[i], w->level_b[i]};
            const auto gr = env->template step<Style, Plain, Flushed>(c, x, hn::LoadU(env->d, t));
            w->gr_a[i] = hn::GetLane(gr);
            w->gr_b[i] = hn::ExtractLane(gr, 1);
        } else {
            w->gr_a[i] =
                hn::GetLane(env->template step<Style, Plain, Flushed>(c, w->x_a + i, hn::Set(env->d, w->level_a[i])));
            w->gr_b[i] = hn::GetLane(
                env_b->template step<Style, Plain, Flushed>(c_b, w->x_b + i, hn::Set(env_b->d, w->level_b[i])));
        }
    }
    HWY_INLINE void step(uint32_t i) {
        follow(i);
        in.step(i);
    }

    // Whether a value of the piece just stepped needed a flush.
    bool needed_flush() {
        bool needed = env->needed_flush(c);
        if constexpr (kSecond) needed = env_b->needed_flush(c_b) || needed;
        return needed;
    }
    // Piece q stepped again with the flush, from the envelopes as they were
    // before it.
    void step_flushed(const EnvelopeStage& before, Piece q) {
        c = before.c;
        if constexpr (kSecond) c_b = before.c_b;
        for (uint32_t i = q.from; i < q.to; ++i) follow<kFlushed>(i);
    }
};

// The output's loudness.
struct LoudnessStage {
    PoleRun out;
    HWY_INLINE void step(uint32_t i) { out.step(i); }
};

// The match gain's glide toward the targets already in `match`, which it
// replaces with the gains.
struct GlideStage {
    double g;
    float c_match;
    float* match;
    HWY_INLINE void step(uint32_t i) { match[i] = float(g = kernel::glide_match_gain(g, match[i], c_match)); }
};

// The match targets of piece q.
void match_targets(const Block& e, Scratch& w, Piece q) {
    const D d;
    for (uint32_t i = q.from; i < vector_end(q.to); i += uint32_t(hn::Lanes(d)))
        hn::Store(match_target(d, hn::Load(d, w.in_ms + i), hn::Load(d, w.out_ms + i), e.loud_match), d, w.match + i);
}

// A stage with nothing to step.
struct NoStage {
    HWY_INLINE void step(uint32_t) {}
};

// Whole pieces of up to four stages in one loop, an absent stage a NoStage.
template <class A, class B, class C, class G>
HWY_INLINE void step_whole_pieces(A& a, uint32_t fa, B& b, uint32_t fb, C& c, uint32_t fc, G& g, uint32_t fg) {
    for (uint32_t j = 0; j < kPiece; ++j) {
        a.step(fa + j);
        b.step(fb + j);
        c.step(fc + j);
        g.step(fg + j);
    }
}

// Up to four pieces' recurrences, independent of each other, in one loop:
// the processor runs their chains side by side. Where every piece is whole
// or empty (all but a run's partial last piece), a loop without per-stage
// checks, which would cost as much as the steps, runs the stages present:
// all four, or those of the pipeline filling (the first stages) or draining
// (the last ones).
template <class A, class B, class C, class G>
HWY_INLINE void step_pieces(A& a, Piece pa, B& b, Piece pb, C& c, Piece pc, G& g, Piece pg) {
    A la = a;
    B lb = b;
    C lc = c;
    G lg = g;
    const uint32_t na = pa.size(), nb = pb.size(), nc = pc.size(), ng = pg.size();
    const auto whole_or_empty = [](uint32_t size) { return size == kPiece || size == 0; };
    const unsigned present = (na ? 1u : 0u) | (nb ? 2u : 0u) | (nc ? 4u : 0u) | (ng ? 8u : 0u);
    NoStage none;
    const uint32_t fa = pa.from, fb = pb.from, fc = pc.from, fg = pg.from;
    bool stepped = whole_or_empty(na) && whole_or_empty(nb) && whole_or_empty(nc) && whole_or_empty(ng);
    if (stepped) {
        switch (present) {
            case 0b1111: step_whole_pieces(la, fa, lb, fb, lc, fc, lg, fg); break;
            case 0b0111: step_whole_pieces(la, fa, lb, fb, lc, fc, none, 0); break;
            case 0b0011: step_whole_pieces(la, fa, lb, fb, none, 0, none, 0); break;
            case 0b0001: step_whole_pieces(la, fa, none, 0, none, 0, none, 0); break;
            case 0b1110: step_whole_pieces(none, 0, lb, fb, lc, fc, lg, fg); break;
            case 0b0110: step_whole_pieces(none, 0, lb, fb, lc, fc, none, 0); break;
            case 0b1100: step_whole_pieces(none, 0, none, 0, lc, fc, lg, fg); break;
            case 0b0100: step_whole_pieces(none, 0, none, 0, lc, fc, none, 0); break;
            case 0b1000: step_whole_pieces(none, 0, none, 0, none, 0, lg, fg); break;
            default: stepped = false; break;
        }
    }
    if (!stepped) {
        const uint32_t len = std::max(std::max(na, nb), std::max(nc, ng));
        for (uint32_t j = 0; j < len; ++j) {
            if (j < na) la.step(fa + j);
            if (j < nb) lb.step(fb + j);
            if (j < nc) lc.step(fc + j);
            if (j < ng) lg.step(fg + j);
        }
    }
    a = la;
    b = lb;
    c = lc;
    g = lg;
}

// One stage's piece on its own.
template <class A>
HWY_INLINE void step_piece(A& a, Piece q) {
    A local = a;
    for (uint32_t i = q.from; i < q.to; ++i) local.step(i);
    a = local;
}

// A run's stages other than the envelopes, built from the engine's state,
// which they write back.
template <bool Filtered, bool Rms, bool Dual>
struct RunStages {
    DspState& dsp;
    const Block& e;
    Scratch& w;
    const SampleRun& run;
    const Pole ms_pole_a, ms_pole_b, out_pole;
    LevelStage<Filtered, Rms, Dual> level;
    LoudnessStage loudness;
    GlideStage glide;
    // Matching off and the gain at exactly 1: the glide stays there.
    const bool gliding;

    static LevelStage<Filtered, Rms, Dual> make_level(const DspState& dsp, const Block& e, Scratch& w, const Pole& a,
                                                      const Pole& b) {
        LevelStage<Filtered, Rms, Dual> level{};
        if constexpr (Filtered) level.filters = Filters(dsp);
        if constexpr (Rms) level.ms_a = PoleRun(a);
        if constexpr (Rms && Dual) level.ms_b = PoleRun(b);
        level.w = &w;
        level.on = e.filters;
        level.mode = e.mode;
        level.rms_gain = e.detector.rms_gain;
        return level;
    }

    RunStages(DspState& state, const Block& block, Scratch& scratch, const SampleRun& r)
        : dsp(state),
          e(block),
          w(scratch),
          run(r),
          ms_pole_a{block.detector.c_rms, scratch.term_a, scratch.level_a,
                    &(block.mode == kSideOnly ? state.det_b : state.det_a).mean_square, kernel::kMeanSquareFlush},
          ms_pole_b{block.detector.c_rms, scratch.term_b, scratch.level_b, &state.det_b.mean_square,
                    kernel::kMeanSquareFlush},
          out_pole{block.c_loud, scratch.out_term, scratch.out_ms, &state.loud_out_ms, kernel::kLoudnessFlush},
          level(make_level(state, block, scratch, ms_pole_a, ms_pole_b)),
          loudness{PoleRun(out_pole)},
          glide{state.match_gain, block.c_match, scratch.match},
          gliding(block.loud_match || state.match_gain != 1.0) {}

    // Before piece q's levels are stepped: its detector inputs and terms,
    // unless the filters make them.
    void before_levels(Piece q) {
        if (Filtered || q.size() == 0) return;
        prepare(e, w, q);
        if constexpr (Rms) {
            mean_square_terms(e.detector, w.x_a, w.term_a, q);
            if constexpr (Dual) mean_square_terms(e.detector, w.x_b, w.term_b, q);
        }
    }

    // After piece q's levels were stepped, from the filters as they were
    // before it: the checks for a flush, then the detector inputs.
    template <class F>
    void after_levels(Piece q, const F& filters_before) {
        if (q.size() == 0) return;
        if constexpr (Filtered) {
            if (flush_filters(level.filters, e.filters)) {
                level.filters = filters_before;
                filter_exact(level.filters, e.filters, w, run, q);
                prepare(e, w, q);
                if constexpr (Rms) {
                    mean_square_terms(e.detector, w.x_a, w.term_a, q);
                    level.ms_a.finish_piece_exact(q);
                    if constexpr (Dual) {
                        mean_square_terms(e.detector, w.x_b, w.term_b, q);
                        level.ms_b.finish_piece_exact(q);
                    }
                }
                return;
            }
            prepare(e, w, q);
        }
        if constexpr (Rms) {
            level.ms_a.finish_piece(q);
            if constexpr (Dual) level.ms_b.finish_piece(q);
        }
    }

    // After piece q's output loudness was stepped: the check for a flush,
    // then the piece's match targets.
    void after_loudness(Piece q) {
        if (q.size() == 0) return;
        loudness.out.finish_piece(q);
        if (gliding) match_targets(e, w, q);
    }

    // The piece of the glide to step with piece q of the output loudness.
    Piece glide_piece(Piece q) const { return gliding ? q : Piece{}; }

    void after_glide(Piece q) {
        if (q.size() && gliding) apply_match(w, q);
    }

    ~RunStages() {
        if constexpr (Filtered) level.filters.store(dsp);
        if constexpr (Rms) *ms_pole_a.state = level.ms_a.s;
        if constexpr (Rms && Dual) *ms_pole_b.state = level.ms_b.s;
        dsp.loud_out_ms = loudness.out.s;
        dsp.match_gain = glide.g;
    }
};

// The detectors an envelope of N lanes follows: the pair in Dual Mono,
// otherwise the one the routing listens to.
template <size_t N>
std::array<DetectorState*, N> detector_states(DspState& dsp, const Block& e) {
    if constexpr (N == 2) {
        return {&dsp.det_a, &dsp.det_b};
    } else {
        return {e.mode == kSideOnly ? &dsp.det_b : &dsp.det_a};
    }
}

// The characters whose detectors do not read their own output. A run goes
// through in pieces, four deep: while the envelopes follow piece k, the
// levels of piece k + 1, the output loudness of piece k - 1 and the match
// glide of piece k - 2 are stepped in the same loop, so that the serial
// chains overlap instead of following one another; the vector passes of each
// piece come between.
template <uint8_t Style, bool Filtered, bool Dual, bool Plain>
void run_pipelined(DspState& dsp, const Block& e, Scratch& w, const SampleRun& run, uint32_t n) {
    constexpr bool kRms = keeps_mean_square(Style);
    RunStages<Filtered, kRms, Dual> stages(dsp, e, w, run);
    using Follow = EnvelopeStage<Style, Dual, Plain>;
    Envelope<Follow::kLanes> env(detector_states<Follow::kLanes>(dsp, e), e.detector);
    std::optional<Envelope<1>> env_b;
    const Pole in_pole = input_loudness(dsp, e, w);
    Follow follow{&env, env.c, {}, {}, PoleRun(in_pole), &w};
    if constexpr (Follow::kSecond) {
        env_b.emplace(std::array<DetectorState*, 1>{&dsp.det_b}, e.detector);
        follow.env_b = &*env_b;
        follow.c_b = env_b->c;
    }

    // What follows each stage's steps of piece q.
    const bool exact = !Plain && hold_counts(dsp, e);
    const auto levels_done = [&](Piece q, const auto& filters_before) {
        stages.after_levels(q, filters_before);
        if (q.size() == 0) return;
        if (exact) {
            exact_targets<Style>(e.detector, w, w.x_a, w.level_a, q);
            if (Dual) exact_targets<Style>(e.detector, w, w.x_b, w.level_b, q);
        } else {
            targets(Style, e.detector, w, w.x_a, w.level_a, q);
            if (Dual) targets(Style, e.detector, w, w.x_b, w.level_b, q);
        }
    };
    // A piece whose values needed a flush is stepped again with it.
    const auto envelopes_done = [&](Piece q, const Follow& before, const Followers& followers) {
        if (q.size() == 0) return;
        if (follow.needed_flush()) {
            followers.restore(dsp);
            follow.step_flushed(before, q);
        }
        follow.in.finish_piece(q);
        pad_reductions(w, q);
        gain_stage<Style>(e, w, q);
    };

    if (n <= kPiece) {
        // One piece: the stages one after the other, each copied once.
        const Piece q{0, n};
        stages.before_levels(q);
        const auto filters_before = stages.level.filters;
        step_piece(stages.level, q);
        levels_done(q, filters_before);
        const Follow follow_before = follow;
        const Followers followers(dsp);
        step_piece(follow, q);
        envelopes_done(q, follow_before, followers);
        step_piece(stages.loudness, q);
        stages.after_loudness(q);
        step_piece(stages.glide, stages.glide_piece(q));
        stages.after_glide(q);
    } else {
        const int pieces = int((n + kPiece - 1) / kPiece);
        for (int k = 0; k < pieces + 3; ++k) {
            const Piece lq = piece_of(k, n), fq = piece_of(k - 1, n), oq = piece_of(k - 2, n), gq = piece_of(k - 3, n);
            stages.before_levels(lq);
            const auto filters_before = stages.level.filters;
            const Follow follow_before = follow;
            const Followers followers(dsp);
            step_pieces(stages.level, lq, follow, fq, stages.loudness, oq, stages.glide, stages.glide_piece(gq));
            levels_done(lq, filters_before);
            envelopes_done(fq, follow_before, followers);
            stages.after_loudness(oq);
            stages.after_glide(gq);
        }
    }
    env.c = follow.c;
    if constexpr (Follow::kSecond) env_b->c = follow.c_b;
    dsp.loud_in_ms = follow.in.s;
    store_feedback(dsp, e, w, n);
}

// Whether the envelopes run plain: no auto release, no transient weighting
// and no hold, nor any hold still counting down, so that their steps can
// leave those out.
bool plain_envelopes(const DspState& dsp, const Block& e) {
    const kernel::DetectorBlock& b = e.detector;
    return !b.auto_rel && b.split == kFull && !hold_counts(dsp, e);
}

// FET with one detector (Stereo's linked pair, Mid Only, Side Only), settled
// instead of chained. A piece's reductions are the fixed point of one map:
// from the reductions, each sample's wet value, which gives the next
// sample's level and target, which the envelope turns into the reductions.
// The map is applied to a guess (the reduction before the piece, held) until
// it stops moving it, so that only the envelope, the reference's own, stays
// serial and everything on the feedback's path runs in vector passes. Each
// application is close to Newton's step: the target is linearised in the
// previous reduction, so that the envelope follows the feedback's
// first-order response within the pass, and the guesses converge in two or
// three passes even where a fast attack lets the feedback move the
// reduction at once. A piece that has not settled within kFetPasses is
// stepped by the serial chain.

// A piece has settled once no reduction moved by more than this, dB.
constexpr float kFetSettledDb = 2e-5f;
// Passes before a piece goes to the serial chain.
constexpr int kFetPasses = 4;

// The size of FET's wet value, the feedback its detector reads (Stereo: the
// larger of the pair; Dual Mono: `left` is the detector's channel), for vectors of any width. The operations are the gain
// stage's, so the settled reductions are those of the wet values it gives.
template <class DT>
struct FetWetSize {
    using VT = hn::Vec<DT>;
    DT d;
    Shaper<kFet, DT> shaped;
    uint8_t mode;

    explicit FetWetSize(const Block& e) : shaped(e.shaper), mode(e.mode) {}

    HWY_INLINE VT operator()(VT left, VT right, VT makeup, VT gr) const {
        const VT gain = quick_exp2(d, hn::Mul(hn::Add(gr, makeup), hn::Set(d, kLog2PerDb)));
        const VT half = hn::Set(d, 0.5f);
        switch (mode) {
            case kMidOnly: return hn::Abs(shaped(hn::Mul(hn::Add(left, right), half), gain, gr));
            case kSideOnly: return hn::Abs(shaped(hn::Mul(hn::Sub(left, right), half), gain, gr));
            case kDualMono: return hn::Abs(shaped(left, gain, gr));  // each detector its own channel
            default: return max_ignoring_nan(d, hn::Abs(shaped(left, gain, gr)), hn::Abs(shaped(right, gain, gr)));
        }
    }
};

// The N detectors' settling (N = 2: Dual Mono, the pair in two lanes).
template <size_t N, bool Plain>
struct FetSettle {
    using DN = typename Envelope<N>::DN;
    using VN = typename Envelope<N>::VN;
    using Carried = typename Envelope<N>::Carried;
    const Block& e;
    Scratch& w;
    Envelope<N>& env;
    PoleRun& in;
    const FetWetSize<D> wet_size{e};
    const std::array<const float*, 2> x{w.x_a, w.x_b};
    const std::array<float*, 2> gr{w.gr_a, w.gr_b};

    // The channel values detector k's wet value reads: Dual Mono's own
    // channel, otherwise the pair.
    std::array<const float*, 2> channels(size_t k) const {
        if (N == 1) return {w.left, w.right};
        return k == 0 ? std::array<const float*, 2>{w.left, w.left} : std::array<const float*, 2>{w.right, w.right};
    }

    // Detector k's wet sizes at the guessed reductions of piece q.
    void wet_sizes(size_t k, Piece q) {
        const D d;
        const auto [left, right] = channels(k);
        for (uint32_t j = q.from; j < q.to; j += uint32_t(hn::Lanes(d))) {
            const V makeup = hn::Load(d, w.makeup_db + j), reduction = hn::LoadU(d, w.fet_red[k] + j + 1);
            hn::StoreU(wet_size(hn::Load(d, left + j), hn::Load(d, right + j), makeup, reduction), d,
                       w.fet_fed[k] + j + 1);
        }
    }

    // One vector of detector k's targets, linearised in the previous
    // reduction: slope and offset. The slope is the curve's times the
    // feedback's share of the level, which takes the wet value as
    // proportional to its gain (less the drive's give-back): exact for an
    // unsaturated shaper and steeper than the truth for a saturated one.
    // Only how fast the passes converge depends on it, not where they
    // settle. A piece's first target is exact whatever its slope: the
    // reduction before the piece is settled already.
    struct LinearTargets {
        const D d;
        const kernel::DetectorBlock b;
        // Within the drive's range of reductions, a deeper reduction drives
        // the shaper harder, whose small-signal gain k / tanh(k) then rises
        // and gives part of the reduction back: the feedback moves by this
        // part of the gain's move.
        const V drive_part;
        const IntoCurve<D> curve{d, b.half_knee, b.knee_db, b.floor_db};
        const V input_weight = hn::Set(d, kernel::kFetInputWeight);
        const V feedback_weight = hn::Set(d, kernel::kFetFeedbackWeight);
        const V level_floor = hn::Set(d, kernel::kLevelFloor), zero = hn::Zero(d), one = hn::Set(d, 1.0f);
        const V half_knee = hn::Set(d, curve.half_knee_offset(b.half_knee));
        const V target_floor = hn::Set(d, b.floor_db);
        const V full_drive = hn::Set(d, kernel::kFullDriveDb);

        HWY_INLINE std::pair<V, V> operator()(const Scratch& w, const float* x, size_t k, uint32_t i) const {
            const V a = hn::Mul(input_weight, hn::Abs(hn::Load(d, x + i)));
            const V thresh = hn::Load(d, w.thresh + i), slope = hn::Load(d, w.slope + i);
            const V fed = hn::Mul(feedback_weight, hn::Load(d, w.fet_fed[k] + i));
            const V level = hn::Add(a, fed);
            const auto audible = hn::Gt(level, level_floor);  // a NaN level counts as the floor
            const V level_db = quick_db(d, hn::IfThenElse(audible, level, level_floor));
            const V t = detector_target(d, b, level_db, thresh, slope);
            // The curve's slope: the knee's rises from 0 to the ratio's.
            const V into = hn::Add(hn::Sub(level_db, thresh), half_knee);
            const V steep = b.fixed_ratio ? hn::Set(d, b.fixed_slope) : slope;
            const V part = curve.steepness(d, into);
            const V rise = hn::IfThenElseZero(hn::And(audible, hn::Gt(t, target_floor)), hn::Neg(hn::Mul(steep, part)));
            const V before = hn::Load(d, w.fet_red[k] + i);
            const auto driving = hn::And(hn::Lt(before, zero), hn::Gt(before, full_drive));
            const V share = hn::Div(hn::IfThenElse(driving, hn::Mul(drive_part, fed), fed), level);
            const V dt = hn::IfThenElseZero(hn::Gt(level, zero), hn::Mul(rise, share));
            return {dt, hn::NegMulAdd(dt, before, t)};
        }
    };

    // The linearised targets of piece q, every detector's.
    void linear_targets(Piece q) {
        // 1 + d ln(k / tanh k) / dk (about 0.43 over k's range) × dk/dB
        // against the gain's ln(10) / 20 per dB.
        const float drive_part = 1.0f + e.shaper.drive / kernel::kFullDriveDb * 0.43f / 0.115129255f;
        const LinearTargets linear{D(), e.detector, hn::Set(D(), drive_part)};
        const D d;
        for (uint32_t i = q.from; i < q.to; i += uint32_t(hn::Lanes(d))) {
            const auto [slope_a, offset_a] = linear(w, x[0], 0, i);
            if constexpr (N == 1) {
                hn::Store(slope_a, d, w.fet_slope + i);
                hn::Store(offset_a, d, w.fet_offset + i);
            } else {
                const auto [slope_b, offset_b] = linear(w, x[1], 1, i);
                hn::StoreInterleaved2(slope_a, slope_b, d, w.fet_slope + 2 * i);
                hn::StoreInterleaved2(offset_a, offset_b, d, w.fet_offset + 2 * i);
            }
        }
    }

    // The plain envelope toward the target offset + slope × env: each
    // coefficient's product with the target expanded, so that it waits for
    // env by one fused step.
    HWY_INLINE VN plain_step(VN e1, VN slope, VN offset) const {
        const VN t = hn::MulAdd(slope, e1, offset);
        const VN attacked = hn::Add(hn::Mul(env.c_attack, e1),
                                    hn::MulAdd(hn::Mul(env.attack_gain, slope), e1, hn::Mul(env.attack_gain, offset)));
        const VN released = hn::Add(hn::Mul(env.c_release, e1),
                                    hn::MulAdd(hn::Mul(env.release_gain, slope), e1, hn::Mul(env.release_gain, offset)));
        return hn::IfThenElse(hn::Gt(e1, t), attacked, released);
    }

    // The detectors' values of sample i in one vector, from an interleaved
    // array.
    HWY_INLINE VN lanes_of(const float* interleaved, uint32_t i) const {
        if constexpr (N == 1) return hn::Set(env.d, interleaved[i]);
        return hn::LoadU(env.d, interleaved + N * i);
    }

    // The envelopes over piece q's linearised targets from carried state c,
    // the input's loudness beside them on the first pass; returns how many
    // reductions moved by more than kFetSettledDb.
    template <bool Loudness>
    uint32_t follow(Carried& c, Piece q) {
        Carried s = c;
        PoleRun loudness = in;
        const float before[2] = {w.fet_red[0][q.from], w.fet_red[N - 1][q.from]};
        VN reduction = hn::LoadU(env.d, before);
        uint32_t moved = 0;
        const auto settle = [&](float* red, float value) {
            moved += !(std::fabs(value - *red) <= kFetSettledDb);
            *red = value;
        };
        for (uint32_t i = q.from; i < q.to; ++i) {
            const VN slope = lanes_of(w.fet_slope, i), offset = lanes_of(w.fet_offset, i);
            if constexpr (Plain) {
                s.slow = env.slow_step(s.slow, hn::MulAdd(slope, s.env, offset));
                reduction = s.env = plain_step(s.env, slope, offset);
                env.note_flushes(s, reduction, s.slow);
            } else {
                reduction = env.template step<kFet>(s, w.x_a + i, hn::MulAdd(slope, reduction, offset));
            }
            settle(w.fet_red[0] + i + 1, hn::GetLane(reduction));
            if constexpr (N == 2) settle(w.fet_red[1] + i + 1, hn::ExtractLane(reduction, 1));
            if constexpr (Loudness) loudness.step(i);
        }
        c = s;
        if constexpr (Loudness) in = loudness;
        return moved;
    }

    // Piece q by the serial chain, from carried state c; whether a value
    // needed a flush.
    template <bool Flushed = false>
    bool chain(Carried& c, Piece q) {
        std::array<DetectorState, N> start;
        std::array<DetectorState*, N> states;
        alignas(16) float env_of[4] = {}, slow_of[4] = {}, hold_of[4] = {};
        hn::StoreU(c.env, env.d, env_of);
        hn::StoreU(c.slow, env.d, slow_of);
        hn::StoreU(c.hold, env.d, hold_of);
        for (size_t k = 0; k < N; ++k) {
            start[k] = *env.st[k];
            start[k].env = env_of[k];
            start[k].slow = slow_of[k];
            start[k].hold_count = hold_of[k];
            start[k].feedback = w.fet_fed[k][q.from];
            states[k] = &start[k];
        }
        bool needed_flush;
        {
            FetDetector<N> det(states, e.detector);
            auto carried = det.c;
            if constexpr (N == 1) {
                fet_single_chain<Flushed>(det, carried, e, w, q, [](uint32_t) {});
            } else {
                fet_pair_chain<Flushed>(det, carried, e, w, q, [](uint32_t) {});
            }
            needed_flush = det.env.needed_flush(carried.env);
            det.c = carried;
        }
        for (size_t k = 0; k < N; ++k) {
            env_of[k] = start[k].env;
            slow_of[k] = start[k].slow;
            hold_of[k] = start[k].hold_count;
            std::copy(gr[k] + q.from, gr[k] + q.to, w.fet_red[k] + q.from + 1);
        }
        c = {hn::LoadU(env.d, env_of), hn::LoadU(env.d, slow_of), hn::LoadU(env.d, hold_of)};
        return needed_flush;
    }

    void piece(Carried& c, Piece q) {
        const Carried start = c;
        for (size_t k = 0; k < N; ++k)
            std::fill(w.fet_red[k] + q.from + 1, w.fet_red[k] + vector_end(q.to) + 1, w.fet_red[k][q.from]);
        bool settled = false;
        for (int pass = 0; pass < kFetPasses && !settled; ++pass) {
            for (size_t k = 0; k < N; ++k) wet_sizes(k, q);
            linear_targets(q);
            c = start;
            settled = (pass == 0 ? follow<true>(c, q) : follow<false>(c, q)) == 0;
        }
        // Settled or chained, a piece whose values needed a flush is chained
        // again with it.
        bool needs_flush = env.needed_flush(c);
        if (!settled) {
            c = start;
            needs_flush = chain(c, q);
        }
        if (needs_flush) {
            c = start;
            chain<kFlushed>(c, q);
        }
        // The settled reductions, and the next piece's first feedback from
        // this piece's last one.
        const hn::CappedTag<float, 1> d1;
        const FetWetSize<decltype(d1)> last_size(e);
        const uint32_t last = q.to - 1;
        for (size_t k = 0; k < N; ++k) {
            std::copy(w.fet_red[k] + q.from + 1, w.fet_red[k] + q.to + 1, gr[k] + q.from);
            const auto [left, right] = channels(k);
            w.fet_fed[k][q.to] = hn::GetLane(last_size(hn::Set(d1, left[last]), hn::Set(d1, right[last]),
                                                        hn::Set(d1, w.makeup_db[last]), hn::Set(d1, w.fet_red[k][q.to])));
        }
    }
};

// The run's detectors settled piece by piece.
template <size_t N, bool Plain>
void fet_settled_detectors(DspState& dsp, const Block& e, Scratch& w, uint32_t n) {
    Envelope<N> env(detector_states<N>(dsp, e), e.detector);
    PoleRun in(input_loudness(dsp, e, w));
    alignas(16) float env_of[4] = {};
    hn::StoreU(env.c.env, env.d, env_of);
    for (size_t k = 0; k < N; ++k) {
        w.fet_red[k][0] = env_of[k];
        w.fet_fed[k][0] = std::fabs(env.st[k]->feedback);
    }
    FetSettle<N, Plain> settle{e, w, env, in};
    auto c = env.c;
    for (int k = 0; piece_of(k, n).size() != 0; ++k) settle.piece(c, piece_of(k, n));
    env.c = c;
    in.finish(n);
}

// FET reads its own output: its detectors run over the whole run, between
// the levels and the output loudness.
template <bool Filtered, bool Dual>
void run_fet(DspState& dsp, const Block& e, Scratch& w, const SampleRun& run, uint32_t n) {
    RunStages<Filtered, false, Dual> stages(dsp, e, w, run);
    const Piece all{0, n};
    stages.before_levels(all);
    const auto filters_before = stages.level.filters;
    step_piece(stages.level, all);
    stages.after_levels(all, filters_before);
    // One lane (the baseline) settles slower than it chains, and so does
    // Dual Mono's pair in SSE4's narrower vectors; the transient and sustain
    // weightings step followers of their own with each sample.
    constexpr bool kSettles = kPairedLanes && (!Dual || HWY_TARGET == HWY_AVX2);
    const bool settled = kSettles && !(e.detector.split == kTransient || e.detector.split == kSustain);
    constexpr size_t kDetectors = Dual ? 2 : 1;
    if (!settled) {
        fet_detectors(dsp, e, w, n);
    } else if constexpr (kSettles) {
        if (HWY_TARGET == HWY_AVX2 && plain_envelopes(dsp, e)) {
            fet_settled_detectors<kDetectors, HWY_TARGET == HWY_AVX2>(dsp, e, w, n);
        } else {
            fet_settled_detectors<kDetectors, false>(dsp, e, w, n);
        }
    }
    pad_reductions(w, all);
    gain_stage<kFet>(e, w, all);
    if (settled) store_feedback(dsp, e, w, n);
    step_piece(stages.loudness, all);
    stages.after_loudness(all);
    step_piece(stages.glide, stages.glide_piece(all));
    stages.after_glide(all);
}

// The plain envelopes give the general ones' results with fewer steps; only
// the widest instruction set carries both, which keeps the code the narrower
// ones (older processors) add to the library small.
template <uint8_t Style, bool Filtered, bool Dual>
void run_pipelined(DspState& dsp, const Block& e, Scratch& w, const SampleRun& run, uint32_t n) {
    if constexpr (HWY_TARGET == HWY_AVX2) {
        if (plain_envelopes(dsp, e)) return run_pipelined<Style, Filtered, Dual, true>(dsp, e, w, run, n);
    }
    run_pipelined<Style, Filtered, Dual, false>(dsp, e, w, run, n);
}

// A law that reads its own output is FET's serial chain or settling; the
// others run pipelined.
template <bool Filtered, bool Dual>
struct ForStyle {
    template <uint8_t Style>
    struct Run {
        static void run(DspState& dsp, const Block& e, Scratch& w, const SampleRun& r, uint32_t n) {
            if constexpr (reads_own_output(Style)) {
                run_fet<Filtered, Dual>(dsp, e, w, r, n);
            } else {
                run_pipelined<Style, Filtered, Dual>(dsp, e, w, r, n);
            }
        }
        static constexpr auto value = &run;
    };
};

template <bool Filtered, bool Dual>
void run_style(DspState& dsp, const Block& e, Scratch& w, const SampleRun& run, uint32_t n) {
    static constexpr auto kForStyle = per_style<ForStyle<Filtered, Dual>::template Run>();
    kForStyle[e.style](dsp, e, w, run, n);
}

// The run's results into the caller's buffers, with its peaks and deepest
// reduction taken on the way (the reference's NaN skipping).
void finish_run(const Scratch& w, uint32_t n, const SampleRun& run, RunPeaks& peaks) {
    const D d;
    V in = hn::Zero(d), out = hn::Zero(d), gr = hn::Zero(d);
    const auto widen = [](V acc, V v) {
        const V a = hn::Abs(v);
        return hn::IfThenElse(hn::Gt(a, acc), a, acc);
    };
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    for (uint32_t i = 0; i < n; i += lanes) {
        const auto valid = hn::FirstN(d, n - i);
        const V out_left = hn::Load(d, w.out_left + i), out_right = hn::Load(d, w.out_right + i);
        const V g = hn::IfThenElseZero(valid, hn::Load(d, w.gr + i));
        in = widen(in, hn::IfThenElseZero(valid, hn::Load(d, w.left + i)));
        in = widen(in, hn::IfThenElseZero(valid, hn::Load(d, w.right + i)));
        out = widen(out, hn::IfThenElseZero(valid, out_left));
        out = widen(out, hn::IfThenElseZero(valid, out_right));
        gr = hn::IfThenElse(hn::Lt(g, gr), g, gr);
        if (i + lanes <= n) {
            hn::StoreU(out_left, d, run.out_left + i);
            hn::StoreU(out_right, d, run.out_right + i);
            hn::StoreU(g, d, run.gr + i);
        } else {
            for (uint32_t k = i; k < n; ++k) {
                run.out_left[k] = w.out_left[k];
                run.out_right[k] = w.out_right[k];
                run.gr[k] = w.gr[k];
            }
        }
    }
    peaks.in = std::max(peaks.in, hn::GetLane(hn::MaxOfLanes(d, in)));
    peaks.out = std::max(peaks.out, hn::GetLane(hn::MaxOfLanes(d, out)));
    peaks.gr_min = std::min(peaks.gr_min, hn::GetLane(hn::MinOfLanes(d, gr)));
}

// The run through the exact engine, from copies of its inputs, which the
// results may overwrite.
void exact_run(DspState& dsp, Scratch& w, const BlockSettings& s, const SampleRun& run, uint32_t n, RunPeaks& peaks) {
    copy_padded(w.sc_left, run.sc_left, n);
    copy_padded(w.sc_right, run.sc_right, n);
    const SampleRun copied{w.left,     w.right, w.sc_left,     w.sc_right,     run.thresh, run.ratio,
                           run.makeup, run.mix, run.out_left, run.out_right, run.gr,     n};
    process_run(dsp, s, copied);
    for (uint32_t i = 0; i < n; ++i) peaks.add(w.left[i], w.right[i], run.out_left[i], run.out_right[i], run.gr[i]);
}

void process_run_fast(DspState& dsp, FastEngineScratch& scratch, const BlockSettings& s, const SampleRun& run,
                      RunPeaks& peaks) {
    const uint32_t n = std::min(run.frames, kRun);
    if (n == 0) return;
    Scratch& w = *std::launder(reinterpret_cast<Scratch*>(scratch.bytes));
    copy_padded(w.left, run.left, n);
    copy_padded(w.right, run.right, n);
    const Block e(s);
    // The audition is a filter pass and copies: the exact engine's own. FET
    // with the hold counting goes there too: its targets come from its own
    // output, and only the exact engine's gain stage gives the targets, and
    // so the hold's decisions, of the exact engine.
    if (s.sc_listen || (reads_own_output(e.style) && hold_counts(dsp, e))) return exact_run(dsp, w, s, run, n, peaks);
    const bool filtered = e.filters.hpf_on || e.filters.lpf_on;
    if (filtered || run.sc_left != run.left || run.sc_right != run.right) {
        copy_padded(w.sc_left, run.sc_left, n);
        copy_padded(w.sc_right, run.sc_right, n);
        w.detect_left = w.sc_left;
        w.detect_right = w.sc_right;
    } else {
        w.detect_left = w.left;
        w.detect_right = w.right;
    }
    copy_padded(w.thresh, run.thresh, n);
    copy_padded(w.slope, run.ratio, n);
    copy_padded(w.makeup_db, run.makeup, n);
    copy_padded(w.mix, run.mix, n);

    const bool dual = e.mode == kDualMono;
    if (filtered) {
        dual ? run_style<true, true>(dsp, e, w, run, n) : run_style<true, false>(dsp, e, w, run, n);
    } else {
        dual ? run_style<false, true>(dsp, e, w, run, n) : run_style<false, false>(dsp, e, w, run, n);
    }
    finish_run(w, n, run, peaks);
}

const char* target_name() { return hwy::TargetName(HWY_TARGET); }

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltrano {
namespace {

using FastKernel = void (*)(DspState&, FastEngineScratch&, const BlockSettings&, const SampleRun&, RunPeaks&);

struct FastTarget {
    FastKernel kernel;
    const char* (*name)();
};

// Every compiled instruction set, widest first, with whether this processor
// and system support every extension Highway's build of it may use.
struct Candidate {
    FastTarget target;
    bool supported;
};

// F16C from CPUID itself: not every compiler's __builtin_cpu_supports knows it.
bool has_f16c() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
}

const std::array kCandidates = [] {
    __builtin_cpu_init();
    const bool sse4 = __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && has_f16c();
    (void)avx2;
    (void)sse4;
    return std::array{
#if HWY_TARGETS & HWY_AVX2
        Candidate{{fast::N_AVX2::process_run_fast, fast::N_AVX2::target_name}, avx2},
#endif
#if HWY_TARGETS & HWY_SSE4
        Candidate{{fast::N_SSE4::process_run_fast, fast::N_SSE4::target_name}, sse4},
#endif
        Candidate{{fast::HWY_STATIC_DISPATCH(process_run_fast), fast::HWY_STATIC_DISPATCH(target_name)}, true},
    };
}();

FastTarget widest_supported() {
    for (const Candidate& c : kCandidates)
        if (c.supported) return c.target;
    return kCandidates.back().target;
}

// Chosen while the library loads, never on the audio thread.
FastTarget current_target = widest_supported();

}  // namespace

bool use_fast_engine_target(const char* name) {
    for (const Candidate& c : kCandidates)
        if (c.supported && std::strcmp(c.target.name(), name) == 0) {
            current_target = c.target;
            return true;
        }
    return false;
}

void process_run_fast(DspState& dsp, FastEngineScratch& scratch, const BlockSettings& settings, const SampleRun& run,
                      RunPeaks& peaks) {
    current_target.kernel(dsp, scratch, settings, run, peaks);
}

const char* fast_engine_target() { return current_target.name(); }

}  // namespace veltrano
#endif  // HWY_ONCE
