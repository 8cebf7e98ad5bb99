#pragma once
// The engine's smoothing coefficients: one-pole coefficients from the
// characters' and the user's times at the engine's rate, once per block.

#include "dsp/engine_types.h"

namespace veltrano {

// Fills the eleven smoothing coefficients from the settings' times and rate.
void compute_coefficients(BlockSettings& settings);

// Everything the eleven coefficients depend on: settings whose inputs equal
// the last block's keep that block's coefficients, eleven exponentials saved
// on every block of a host that splits blocks finely. A NaN never equals
// itself, so it always computes.
struct CoefficientInputs {
    float attack_ms, release_ms, sample_rate;
    uint8_t style;
    bool all_btn;
    bool operator==(const CoefficientInputs&) const = default;
};
inline CoefficientInputs coefficient_inputs(const BlockSettings& s) {
    return {s.attack_ms, s.release_ms, s.sample_rate, s.style, s.all_btn};
}

}  // namespace veltrano
