#pragma once
// One transposed direct form II step, inlinable into the sample loops.

#include <cmath>

#include "dsp/engine_types.h"
#include "dsp/flush.h"

namespace veltrano::kernel {

using veltrano::flush_state;

constexpr float kBiquadStateFlush = 1e-24f;

inline float biquad_step(Biquad& f, float x) {
    const float y = f.b0 * x + f.s1;
    const float s1 = f.b1 * x - f.a1 * y + f.s2;
    const float s2 = f.b2 * x - f.a2 * y;
    f.s1 = flush_state(s1, kBiquadStateFlush);
    f.s2 = flush_state(s2, kBiquadStateFlush);
    return y;
}

}  // namespace veltrano::kernel
