#pragma once
#include "dsp/engine_types.h"

namespace veltrano {

// Fills the eleven smoothing coefficients from the settings' times and rate.
void compute_coefficients(BlockSettings& settings);
// The same, taking them from `previous` (settings whose coefficients are
// filled) when none of their inputs changed: eleven exponentials saved on
// every block of a host that splits blocks finely.
void update_coefficients(BlockSettings& settings, const BlockSettings& previous);
// One sidechain sample through level law, gain computer, ballistics and split
// weighting; returns the gain reduction in dB (0 or below).
float detector_step(DetectorState& state, float x, const BlockSettings& settings);

}  // namespace veltrano
