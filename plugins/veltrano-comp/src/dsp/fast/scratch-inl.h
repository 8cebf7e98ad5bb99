// The vector tags and the run's copies into and out of the scratch arrays,
// with the padding that lets every vector pass run over whole vectors.

#if defined(VELTRANO_DSP_FAST_SCRATCH_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_SCRATCH_INL_H
#undef VELTRANO_DSP_FAST_SCRATCH_INL_H
#else
#define VELTRANO_DSP_FAST_SCRATCH_INL_H
#endif

#include <hwy/highway.h>

#include "dsp/fast/scratch.h"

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

// The last value of a piece repeated up to the end of its last vector.
HWY_INLINE void pad_piece(float* y, Piece q) { std::fill(y + q.to, y + vector_end(q.to), y[q.to - 1]); }

// The reductions after piece q up to the end of its last vector, so that the
// vector passes read defined values.
void pad_reductions(Scratch& w, Piece q) {
    std::fill(w.gr_a + q.to, w.gr_a + vector_end(q.to), 0.0f);
    std::fill(w.gr_b + q.to, w.gr_b + vector_end(q.to), 0.0f);
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_SCRATCH_INL_H
