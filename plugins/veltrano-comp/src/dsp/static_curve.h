#pragma once
// The compressor's static curve: the gain the detector aims for at a steady
// level, shared by the detector and the editor's transfer display so that the
// curve drawn is the curve applied.

#include <algorithm>

namespace veltrano::kernel {

// A knee this narrow or narrower is a hard knee, dB either side of the threshold.
constexpr float kHardKneeHalfWidthDb = 0.01f;

// 1 - 1 / max(ratio, 1): the share of the overshoot that is taken away.
inline float ratio_slope(float ratio) { return 1.0f - 1.0f / std::max(ratio, 1.0f); }

// The gain in dB (0 or below) for a level `over` dB above the threshold, with
// a knee `knee_width` dB wide (`half_knee` each side) bending it quadratically.
inline float static_gain(float over, float slope, float half_knee, float knee_width) {
    // A ratio of 1 or less takes nothing away at any level, an infinite one
    // included (0 x inf would be NaN and stick in the envelope).
    if (!(slope > 0.0f)) return 0.0f;
    if (half_knee <= kHardKneeHalfWidthDb) return over <= 0.0f ? 0.0f : -slope * over;
    if (over <= -half_knee) return 0.0f;
    if (over >= half_knee) return -slope * over;
    const float into_knee = over + half_knee;
    return -slope * into_knee * into_knee / (2.0f * knee_width);
}

}  // namespace veltrano::kernel
