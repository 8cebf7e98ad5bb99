// The stereo modes' routing into the detectors, shared by both engines: the
// linked, left and mid detector is A, the right and side detector B; Side
// Only runs B alone. Below it, its vector form.

#ifndef VELTRANO_DSP_ROUTING_H
#define VELTRANO_DSP_ROUTING_H

#include <cmath>
#include <cstdint>

#include "dsp/engine_types.h"
#include "dsp/output_kernel.h"

namespace veltrano::kernel {

template <uint8_t Mode>
constexpr bool kUsesSecondDetector = Mode == kDualMono;

// The first detector's input from the filtered sidechain pair (Dual Mono:
// the left's; its right detector reads the right).
template <uint8_t Mode>
inline float detector_input(float fl, float fr) {
    if constexpr (Mode == kDualMono) {
        return fl;
    } else if constexpr (Mode == kMidOnly) {
        return (fl + fr) * 0.5f;
    } else if constexpr (Mode == kSideOnly) {
        return (fl - fr) * 0.5f;
    } else {
        return max_ignoring_nan(std::fabs(fl), std::fabs(fr));
    }
}

}  // namespace veltrano::kernel

#endif  // VELTRANO_DSP_ROUTING_H

// The vector forms, once per instruction set where the fast engine includes
// this after Highway (Highway's guard for per-target code).
#if defined(HWY_NAMESPACE) && (defined(VELTRANO_DSP_ROUTING_VECTOR) == defined(HWY_TARGET_TOGGLE))
#ifdef VELTRANO_DSP_ROUTING_VECTOR
#undef VELTRANO_DSP_ROUTING_VECTOR
#else
#define VELTRANO_DSP_ROUTING_VECTOR
#endif
#include "dsp/output_kernel.h"
HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// detector_input for vectors of any width, the mode chosen at run time.
template <class DT, class VT>
HWY_INLINE VT detector_input(DT d, uint8_t mode, VT fl, VT fr) {
    switch (mode) {
        case kDualMono: return fl;
        case kMidOnly: return hn::Mul(hn::Add(fl, fr), hn::Set(d, 0.5f));
        case kSideOnly: return hn::Mul(hn::Sub(fl, fr), hn::Set(d, 0.5f));
        default: return max_ignoring_nan(d, hn::Abs(fl), hn::Abs(fr));
    }
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
