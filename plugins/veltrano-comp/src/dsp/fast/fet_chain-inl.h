// FET's detectors listen to their own output, so every sample's level waits
// for the previous sample's gain: the loop below is one serial chain, and
// what it costs per sample is the sum of its latencies. Everything that does
// not wait for the previous sample (the threshold's and the makeup's
// offsets, the curve's per-sample slopes, the drive's tanh) is worked out
// beside the chain. The envelope keeps the reference's own operations: a
// slow float one-pole settles where its rounding stalls it.

#if defined(VELTRANO_DSP_FAST_FET_CHAIN_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_FET_CHAIN_INL_H
#undef VELTRANO_DSP_FAST_FET_CHAIN_INL_H
#else
#define VELTRANO_DSP_FAST_FET_CHAIN_INL_H
#endif

#include <hwy/highway.h>

#include "dsp/static_curve.h"
#include "dsp/fast/envelope-inl.h"
#include "dsp/fast/fast_math-inl.h"
#include "dsp/fast/passes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_FET_CHAIN_INL_H
