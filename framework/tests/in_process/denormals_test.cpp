/*
 * Checks that a scope guard makes the processor treat denormal results and denormal operands as
 * zero while it lives, and that leaving its scope brings gradual underflow back.
 */
#include "plugin/denormals.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace fw {
namespace {

// Through volatiles, so the compiler cannot fold the arithmetic away.
float halved(float x) {
    volatile float v = x;
    return v * 0.5f;
}
float sum(float a, float b) {
    volatile float v = a;
    return v + b;
}

TEST(ScopedFlushDenormals, DenormalsAreZeroInsideAndBackAfter) {
    // A quarter of the smallest normal float; added to FLT_MIN it shows in the sum only when the
    // operand is not flushed.
    const float denormal = FLT_MIN / 4;
    ASSERT_GT(halved(FLT_MIN), 0.0f) << "this processor already flushes";
    {
        ScopedFlushDenormals ftz;
        EXPECT_EQ(halved(FLT_MIN), 0.0f) << "a denormal result";
        EXPECT_EQ(sum(denormal, FLT_MIN), FLT_MIN) << "a denormal input";
    }
    EXPECT_EQ(halved(FLT_MIN), FLT_MIN / 2) << "the caller's mode restored";
    EXPECT_EQ(sum(denormal, FLT_MIN), FLT_MIN + denormal);
}

}  // namespace
}  // namespace fw
