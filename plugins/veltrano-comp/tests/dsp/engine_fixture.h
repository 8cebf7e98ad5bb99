#pragma once
// Small helpers shared by the engine tests: a settings record with its
// coefficients, and dB conversions done in double so they do not mirror the
// engine's own single-precision arithmetic.

#include <cmath>
#include <cstdint>

#include "dsp/coefficients.h"
#include "dsp/detector.h"
#include "dsp/engine_types.h"

namespace veltrano::test {

constexpr float kRate = 48000.0f;

inline BlockSettings with_coefficients(BlockSettings s) {
    compute_coefficients(s);
    return s;
}

inline BlockSettings settings_for(uint8_t style, float fs = kRate) {
    BlockSettings s;
    s.style = style;
    s.sample_rate = fs;
    return with_coefficients(s);
}

inline float from_db(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }
inline double to_db(double gain) { return 20.0 * std::log10(gain); }

inline int samples_for_seconds(double seconds, float fs = kRate) {
    return static_cast<int>(seconds * fs);
}

}  // namespace veltrano::test
