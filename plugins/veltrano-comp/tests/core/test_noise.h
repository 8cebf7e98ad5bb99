#pragma once
// Deterministic noise for test signals: a 32-bit xorshift scaled to [-1, 1),
// the same sequence on every machine and build.

#include <cstdint>

namespace veltrano::test {

struct Noise {
    uint32_t state;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(int32_t(state)) * (1.0f / 2147483648.0f);
    }
};

}  // namespace veltrano::test
