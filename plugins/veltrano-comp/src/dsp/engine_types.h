#pragma once
// The dynamics engine's plain records: per-block settings and per-instance
// signal state. Single precision throughout.

#include <cstdint>

#include "dsp/characters.h"
#include "dsp/oversampling.h"

namespace veltrano {

struct Biquad {
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // normalised so that a0 = 1
    float s1 = 0, s2 = 0;                           // transposed direct form II
    float design_freq = 0;  // unclamped cutoff of the last design, Hz
    float design_rate = 0;  // sample rate of the last design, Hz
};

struct DetectorState {
    float env = 0;         // applied reduction, dB, <= 0
    float slow = 0;        // slow companion envelope, dB
    float hold_count = 0;  // samples of hold left
    float mean_square = 0; // RMS laws (Clean, Opto)
    float trans_fast = 0;  // transient followers, linear magnitude
    float trans_slow = 0;
    float feedback = 0;    // last wet output of this channel (FET law)
};

struct DspState {
    Biquad hpf_left, hpf_right, lpf_left, lpf_right;
    DetectorState det_a, det_b;
    float loud_in_ms = 0, loud_out_ms = 0;
    // Double precision: a single-precision glide with a 50 ms coefficient
    // stalls up to 1.4e-4 short of its target, at a point that depends on the
    // smallest differences of its past.
    double match_gain = 0;
    kernel::HqState hq;
};

// Every rate-dependent value of the engine uses at least this rate; a NaN
// rate counts as the minimum too.
inline constexpr float kMinSampleRate = 8000.0f;
constexpr float engine_rate(float sample_rate) {
    return sample_rate >= kMinSampleRate ? sample_rate : kMinSampleRate;
}

enum StereoIndex : uint8_t { kStereo = 0, kDualMono = 1, kMidOnly = 2, kSideOnly = 3 };
enum SplitIndex : uint8_t { kFull = 0, kTransient = 1, kSustain = 2 };

struct BlockSettings {
    float thresh = -18, ratio = 4, knee = 6, range = 36;
    float attack_ms = 10, hold_ms = 0, release_ms = 120;
    float makeup = 0, mix = 1;
    float sc_hpf = 20, sc_lpf = 20000;
    float sample_rate = 44100;

    // One-pole coefficients, filled by compute_coefficients once per block.
    float c_rms_clean = 0, c_rms_opto = 0, c_attack = 0, c_release = 0, c_slow = 0;
    float c_tr_fast_up = 0, c_tr_fast_down = 0, c_tr_slow_up = 0, c_tr_slow_down = 0;
    float c_loud = 0, c_match = 0;

    uint8_t style = kClean;
    uint8_t stereo_mode = kStereo;
    uint8_t split = kFull;
    bool auto_rel = false;
    bool auto_makeup = false;
    bool loud_match = false;
    bool sc_listen = false;
    bool all_btn = false;
    bool hq = false;  // the shapers oversampled (oversampling.h)
};

struct StereoSample {
    float left;
    float right;
    float gr;  // dB, <= 0
};

}  // namespace veltrano
