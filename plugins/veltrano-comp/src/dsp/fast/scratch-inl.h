// The vector tags and the run's copies into the scratch arrays, with the
// padding that lets every vector pass run over whole vectors.

#if defined(VELTRANO_DSP_FAST_SCRATCH_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_SCRATCH_INL_H
#undef VELTRANO_DSP_FAST_SCRATCH_INL_H
#else
#define VELTRANO_DSP_FAST_SCRATCH_INL_H
#endif

#include <hwy/highway.h>

#include <array>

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

// Arrays of the run copied into scratch arrays: each one's n values, then
// zeros to the end of their last vector. In whole vectors, all arrays in one
// loop: a short run's copies cost mostly start-up and loop overhead (a
// library copy or fill of a few hundred bytes is a call per array). The
// zeros go in as one aligned vector under the last values.
struct Copy {
    float* dst;  // a scratch array
    const float* src;
};
template <size_t N>
HWY_INLINE void copy_padded(const std::array<Copy, N>& copies, uint32_t n) {
    const D d;
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    const uint32_t whole = n / lanes * lanes;
    for (uint32_t i = 0; i < whole; i += lanes)
        for (const Copy& c : copies) hn::Store(hn::LoadU(d, c.src + i), d, c.dst + i);
    if (whole == n) return;
    for (const Copy& c : copies) {
        hn::Store(hn::Zero(d), d, c.dst + whole);
        for (uint32_t i = whole; i < n; ++i) c.dst[i] = c.src[i];
    }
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
