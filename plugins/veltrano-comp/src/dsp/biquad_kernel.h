#pragma once
// One transposed direct form II step, inlinable into the sample loops.

#include <cmath>

#include "dsp/engine_types.h"

namespace veltrano::kernel {

constexpr float kBiquadStateFlush = 1e-24f;

inline float biquad_step(Biquad& f, float x) {
    const float y = f.b0 * x + f.s1;
    const float s1 = f.b1 * x - f.a1 * y + f.s2;
    const float s2 = f.b2 * x - f.a2 * y;
    f.s1 = std::fabs(s1) < kBiquadStateFlush ? 0.0f : s1;
    f.s2 = std::fabs(s2) < kBiquadStateFlush ? 0.0f : s2;
    return y;
}

}  // namespace veltrano::kernel
