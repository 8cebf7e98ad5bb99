#pragma once
// The loudness match's target and glide, shared by both engines.

#include <algorithm>
#include <cmath>

namespace veltrano::kernel {

constexpr float kLoudnessFlush = 1e-24f;
constexpr float kLoudnessFloor = 1e-7f;  // below this a mean square is too quiet to match
constexpr float kMinMatchGain = 0.125f;
constexpr float kMaxMatchGain = 8.0f;

// The gain that levels the output to the input: 1 unless matching is on and
// both are audible.
inline float match_target(float in_ms, float out_ms, bool loud_match) {
    if (loud_match && in_ms > kLoudnessFloor && out_ms > kLoudnessFloor)
        return std::clamp(std::sqrt(in_ms / out_ms), kMinMatchGain, kMaxMatchGain);
    return 1.0f;  // also for a silent output
}

// One step of the match gain's glide toward `target`, in double precision so
// that it never stalls short of it: a tiny difference in the past stays a
// tiny difference in the gain. A gain of 0 or below (a state never reset)
// counts as unity.
inline double glide_match_gain(double gain, float target, float c_match) {
    const double g = gain > 0.0 ? gain : 1.0;
    const double c = c_match;
    return c * g + (1.0 - c) * double(target);
}

}  // namespace veltrano::kernel
