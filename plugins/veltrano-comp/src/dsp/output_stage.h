#pragma once
#include "dsp/engine_types.h"

namespace veltrano {

// The character's waveshaper at drive d (0..1).
float saturate(float v, float d, uint8_t style, bool all_btn);
// One stereo sample: sidechain filters, audition, routing into the detectors,
// gain, saturation, wet/dry mix and loudness match.
StereoSample process_sample(DspState& dsp, float left, float right, float sc_left, float sc_right,
                            const BlockSettings& settings);

}  // namespace veltrano
