#pragma once
// The engine's state flushing. Small values become 0 so that they never decay
// into slow subnormals; a value that is not finite (a NaN or infinite input
// sample reached it) is cleared as well, so that one bad sample spoils its
// own output and cannot leave a filter, mean square or follower stuck.

#include <cfloat>
#include <cmath>

namespace veltrano {

inline float flush_state(float v, float limit) {
    const float magnitude = std::fabs(v);
    return magnitude >= limit && magnitude <= FLT_MAX ? v : 0.0f;
}

}  // namespace veltrano
