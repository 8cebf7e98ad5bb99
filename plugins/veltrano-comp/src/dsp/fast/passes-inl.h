// The vector passes of the laws over a piece: detector inputs, slopes and
// makeup; mean-square terms; levels and the static curve's targets; the gain
// stage (reduction as gain, saturation, mix, loudness terms); match targets.
// Each calls its law's vector form.

#if defined(VELTRANO_DSP_FAST_PASSES_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_PASSES_INL_H
#undef VELTRANO_DSP_FAST_PASSES_INL_H
#else
#define VELTRANO_DSP_FAST_PASSES_INL_H
#endif

#include <hwy/highway.h>

#include "dsp/detector_kernel.h"
#include "dsp/loudness_match.h"
#include "dsp/output_kernel.h"
#include "dsp/routing.h"
#include "dsp/static_curve.h"
#include "dsp/fast/fast_math-inl.h"
#include "dsp/fast/recurrences-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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

// The static curve's target of every sample of piece q, from the level law
// applied to the detector inputs x and, for the RMS laws, the mean squares
// already in `level`, which the targets replace. The level is taken as its
// square, whose decibels are halved: the same level within 1e-6 dB without
// a square root, the costliest instruction of the pass.
void targets(uint8_t style, const kernel::DetectorBlock& b, const Scratch& w, const float* x, float* level, Piece q) {
    const D d;
    const V floor = hn::Set(d, kernel::kLevelFloor * kernel::kLevelFloor);
    const V two = hn::Set(d, 2.0f), half = hn::Set(d, 0.5f);
    const LevelLaw law = character(style).level;
    for (uint32_t i = q.from; i < vector_end(q.to); i += uint32_t(hn::Lanes(d))) {
        const V xv = hn::Load(d, x + i);
        const V peak = hn::Mul(xv, xv);
        V v = peak;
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

// The wet pair, mix and loudness terms of every sample.
template <uint8_t Style>
void gain_stage(const Block& e, Scratch& w, Piece q) {
    const D d;
    const V log2_per_db = hn::Set(d, kLog2PerDb), half = hn::Set(d, 0.5f);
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
        const MixedOutput<V> out = mixed_output(d, hn::Load(d, w.mix + i), wl, wr, left, right, loud_gain);
        hn::Store(out.left, d, w.out_left + i);
        hn::Store(out.right, d, w.out_right + i);
        hn::Store(gr, d, w.gr + i);
        hn::Store(out.loudness_term, d, w.out_term + i);
    }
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

// The match targets of piece q.
void match_targets(const Block& e, Scratch& w, Piece q) {
    const D d;
    for (uint32_t i = q.from; i < vector_end(q.to); i += uint32_t(hn::Lanes(d)))
        hn::Store(match_target(d, hn::Load(d, w.in_ms + i), hn::Load(d, w.out_ms + i), e.loud_match), d, w.match + i);
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_PASSES_INL_H
