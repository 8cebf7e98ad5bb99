/*
 * Turns time constants into one-pole coefficients, exp(-1 / (tau × rate)), and stores them in the
 * block's settings. Some times are constants here; attack, release and RMS times come from the
 * user or the character. This must run before make_detector_block, which copies the detector's
 * coefficients and derives their 1 - c gains.
 */
#include "dsp/coefficients.h"

#include <algorithm>
#include <cmath>

#include "dsp/characters.h"

namespace veltrano {
namespace {

// Fixed time constants, seconds.
constexpr float kSlowTau = 0.65f;
constexpr float kTransFastUpTau = 0.003f;
constexpr float kTransFastDownTau = 0.025f;
constexpr float kTransSlowUpTau = 0.04f;
constexpr float kTransSlowDownTau = 0.18f;
constexpr float kLoudnessTau = 0.4f;
constexpr float kMatchGlideTau = 0.05f;

// User time limits, milliseconds.
constexpr float kMinReleaseMs = 10.0f;
constexpr float kMaxReleaseMs = 1000.0f;

// The share of the old state kept per sample; 0.12 s at 44100 Hz spans 5292 samples and gives
// about 0.99981.
inline float one_pole(float tau_seconds, float fs) { return std::exp(-1.0f / (tau_seconds * fs)); }

// Attack and release times are divided, not multiplied by 0.001: the two
// differ in the last bit for some times.
constexpr float kMsPerSecond = 1000.0f;

float attack_time_ms(const BlockSettings& s) {
    const AllButtonsMode* all_buttons = all_buttons_of(s.style, s.all_btn);
    return attack_time_ms(all_buttons ? all_buttons->attack : character(s.style).attack, s.attack_ms);
}

float release_time_ms(const BlockSettings& s) {
    // With the limits as first arguments, a NaN release loses the comparison and becomes 10 ms.
    return std::min(kMaxReleaseMs, std::max(kMinReleaseMs, s.release_ms));
}

}  // namespace

void compute_coefficients(BlockSettings& s) {
    // Floored at 8000 Hz, so a zero or NaN rate still gives finite exponents.
    const float fs = engine_rate(s.sample_rate);
    s.c_rms_clean = one_pole(kCharacters[kClean].rms_tau_s, fs);
    s.c_rms_opto = one_pole(kCharacters[kOpto].rms_tau_s, fs);
    s.c_attack = one_pole(attack_time_ms(s) / kMsPerSecond, fs);
    s.c_release = one_pole(release_time_ms(s) / kMsPerSecond, fs);
    s.c_slow = one_pole(kSlowTau, fs);
    s.c_tr_fast_up = one_pole(kTransFastUpTau, fs);
    s.c_tr_fast_down = one_pole(kTransFastDownTau, fs);
    s.c_tr_slow_up = one_pole(kTransSlowUpTau, fs);
    s.c_tr_slow_down = one_pole(kTransSlowDownTau, fs);
    s.c_loud = one_pole(kLoudnessTau, fs);
    s.c_match = one_pole(kMatchGlideTau, fs);
}

}  // namespace veltrano
