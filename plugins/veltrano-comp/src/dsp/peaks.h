// The peaks a block reports: the largest input and output magnitudes and the
// deepest reduction, summed the same way on every path. Below the scalar
// form, its vector form, which the fast engine sums with.

#ifndef VELTRANO_DSP_PEAKS_H
#define VELTRANO_DSP_PEAKS_H

#include <algorithm>

namespace veltrano {

// The largest input and output magnitudes and the deepest reduction of a
// stretch of samples, skipping NaN values; each starts at 0.
struct RunPeaks {
    float in = 0.0f, out = 0.0f, gr_min = 0.0f;

    static float peak(float acc, float v) {
        const float a = v < 0.0f ? -v : v;
        return a > acc ? a : acc;  // false for NaN: skipped
    }
    void add(float l, float r, float out_l, float out_r, float gr) {
        in = peak(peak(in, l), r);
        out = peak(peak(out, out_l), out_r);
        if (gr < gr_min) gr_min = gr;
    }
};

}  // namespace veltrano

#endif  // VELTRANO_DSP_PEAKS_H

// The vector forms, once per instruction set where the fast engine includes
// this after Highway (Highway's guard for per-target code).
#if defined(HWY_NAMESPACE) && (defined(VELTRANO_DSP_PEAKS_VECTOR) == defined(HWY_TARGET_TOGGLE))
#ifdef VELTRANO_DSP_PEAKS_VECTOR
#undef VELTRANO_DSP_PEAKS_VECTOR
#else
#define VELTRANO_DSP_PEAKS_VECTOR
#endif
HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// RunPeaks a vector of samples at a time, lanes outside the run zero.
template <class DT>
struct PeakLanes {
    using VT = hn::Vec<DT>;
    VT in, out, gr_min;

    explicit PeakLanes(DT d) : in(hn::Zero(d)), out(hn::Zero(d)), gr_min(hn::Zero(d)) {}

    static HWY_INLINE VT peak(VT acc, VT v) {
        const VT a = hn::Abs(v);
        return hn::IfThenElse(hn::Gt(a, acc), a, acc);  // false for NaN: skipped
    }
    HWY_INLINE void add(VT l, VT r, VT out_l, VT out_r, VT gr) {
        in = peak(peak(in, l), r);
        out = peak(peak(out, out_l), out_r);
        gr_min = hn::IfThenElse(hn::Lt(gr, gr_min), gr, gr_min);
    }
    // The lanes' peaks joined with those already in `peaks`.
    void join(DT d, RunPeaks& peaks) const {
        peaks.in = std::max(peaks.in, hn::GetLane(hn::MaxOfLanes(d, in)));
        peaks.out = std::max(peaks.out, hn::GetLane(hn::MaxOfLanes(d, out)));
        peaks.gr_min = std::min(peaks.gr_min, hn::GetLane(hn::MinOfLanes(d, gr_min)));
    }
};

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
