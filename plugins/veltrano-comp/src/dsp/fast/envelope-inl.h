// The detectors' attack, hold and release, one detector per vector lane,
// branch-free, with the reference's arithmetic.

#if defined(VELTRANO_DSP_FAST_ENVELOPE_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_ENVELOPE_INL_H
#undef VELTRANO_DSP_FAST_ENVELOPE_INL_H
#else
#define VELTRANO_DSP_FAST_ENVELOPE_INL_H
#endif

#include <hwy/highway.h>

#include "dsp/detector_kernel.h"
#include "dsp/fast/scratch-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_ENVELOPE_INL_H
