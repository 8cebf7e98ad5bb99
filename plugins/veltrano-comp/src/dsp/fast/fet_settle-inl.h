// FET's reductions settled in passes over each piece instead of chained
// sample by sample.

#if defined(VELTRANO_DSP_FAST_FET_SETTLE_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_FET_SETTLE_INL_H
#undef VELTRANO_DSP_FAST_FET_SETTLE_INL_H
#else
#define VELTRANO_DSP_FAST_FET_SETTLE_INL_H
#endif

#include <hwy/highway.h>

#include "dsp/fast/fet_chain-inl.h"
#include "dsp/fast/pipeline-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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
            default: return shaped.larger_size(left, right, gain, gr);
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

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_FET_SETTLE_INL_H
