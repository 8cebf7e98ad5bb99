#pragma once
// The reference engine: the exact, plain definition of what the compressor
// computes, sample by sample. The golden test pins it bit for bit, and the
// fast engine is held to it.

#include <cstdint>

#include "dsp/engine_types.h"

namespace veltrano {

// The character's waveshaper at drive d (0..1).
float saturate(float v, float d, uint8_t style, bool all_btn);
// One stereo sample: sidechain filters, audition, routing into the detectors,
// gain, saturation, wet/dry mix and loudness match.
StereoSample process_sample(DspState& dsp, float left, float right, float sc_left, float sc_right,
                            const BlockSettings& settings);

// A run of consecutive samples for `process_run`: inputs, the four smoothed
// settings per sample, and where the results go. Outputs may not alias the
// inputs.
struct SampleRun {
    const float* left;
    const float* right;
    const float* sc_left;
    const float* sc_right;
    const float* thresh;
    const float* ratio;
    const float* makeup;
    const float* mix;
    float* out_left;
    float* out_right;
    float* gr;
    uint32_t frames;
};

// `process_sample` for every sample of the run, sample i with settings whose
// thresh, ratio, makeup and mix are run.thresh[i] and so on; the other
// fields of `settings` hold for the whole run. Bit for bit the same results.
void process_run(DspState& dsp, const BlockSettings& settings, const SampleRun& run);

}  // namespace veltrano
