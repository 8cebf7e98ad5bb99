#pragma once
// What the fast engine promises against the reference, and a fixture that
// runs a test body once for every instruction set the fast engine was built
// for that this processor offers, the baseline included (instantiated once,
// in fast_engine_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dsp/fast_engine.h"

namespace veltrano {

// Every sample within 2e-5 of max(1, |sample|): what the gain stage's single
// precision allows at +24 dB of makeup. Every block's deepest reduction
// within 1e-3 dB.
constexpr double kSampleTolerance = 2e-5;
constexpr double kReductionToleranceDb = 1e-3;

// The difference of sample a from the reference's b, relative to
// max(1, |b|); infinite where only one of them is finite.
inline double sample_difference(double a, double b) {
    if (std::isfinite(a) != std::isfinite(b)) return INFINITY;
    if (!std::isfinite(a)) return 0.0;
    return std::fabs(a - b) / std::max(1.0, std::fabs(b));
}

struct EachTarget : ::testing::TestWithParam<const char*> {
    void SetUp() override {
        widest = fast_engine_target();
        if (!use_fast_engine_target(GetParam())) GTEST_SKIP() << GetParam() << " is not available here";
    }
    void TearDown() override { use_fast_engine_target(widest); }
    const char* widest = nullptr;
};

}  // namespace veltrano
