#pragma once
#include "dsp/engine_types.h"

namespace veltrano {

// One sidechain sample through level law, gain computer, ballistics and split
// weighting; returns the gain reduction in dB (0 or below).
float detector_step(DetectorState& state, float x, const BlockSettings& settings);

}  // namespace veltrano
