#pragma once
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

// The largest input and output magnitudes and the deepest reduction of a
// stretch of samples, skipping NaN values; each starts at 0.
struct RunPeaks {
    float in = 0.0f, out = 0.0f, gr_min = 0.0f;

    static float peak(float acc, float v) {
        const float a = v < 0.0f ? -v : v;
        return a > acc ? a : acc;  // false for NaN: skipped
    }
    void add(float l, float r, float out_l, float out_r, float gr) {
        in = peak(peak(in, l), r);
        out = peak(peak(out, out_l), out_r);
        if (gr < gr_min) gr_min = gr;
    }
};

// `process_sample` for every sample of the run, sample i with settings whose
// thresh, ratio, makeup and mix are run.thresh[i] and so on; the other
// fields of `settings` hold for the whole run. Bit for bit the same results.
void process_run(DspState& dsp, const BlockSettings& settings, const SampleRun& run);

}  // namespace veltrano
