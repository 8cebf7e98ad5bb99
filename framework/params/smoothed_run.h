#pragma once
// One smoothed parameter's per-sample values for a run of samples. While the
// parameter rests on one value the buffer keeps what it already holds: a
// host's small blocks do not pay for writing the same values again.

#include <bit>
#include <cstdint>

#include "params/param.h"

namespace fw {

template <uint32_t Capacity>
class SmoothedRun {
public:
    // The parameter's next n values (n at most Capacity), as
    // next_smoothed_run gives them, advancing its smoother.
    const float* next(FloatParam& param, uint32_t n) {
        const bool resting = !param.ramping();
        const uint32_t bits = std::bit_cast<uint32_t>(param.smoothed_target());
        if (resting && bits == resting_bits_ && n <= resting_length_) return values_;
        param.next_smoothed_run(values_, n);
        resting_length_ = resting ? n : 0;
        resting_bits_ = bits;
        return values_;
    }

private:
    float values_[Capacity] = {};
    uint32_t resting_length_ = 0;  // leading values that repeat the resting value
    uint32_t resting_bits_ = 0;
};

}  // namespace fw
