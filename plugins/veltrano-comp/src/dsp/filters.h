#pragma once
#include "dsp/engine_types.h"

namespace veltrano {

// Each skips the design when cutoff and rate are within tolerance of the last.
void design_highpass(Biquad& filter, float cutoff, float sample_rate);
void design_lowpass(Biquad& filter, float cutoff, float sample_rate);
float run_biquad(Biquad& filter, float x);

}  // namespace veltrano
