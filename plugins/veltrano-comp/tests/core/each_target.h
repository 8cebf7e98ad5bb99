#pragma once
// Runs a test body once for every instruction set the fast engine was built
// for that this processor offers, the baseline included, and returns to the
// widest afterwards. Instantiated once, in fast_engine_test.cpp.

#include <gtest/gtest.h>

#include "dsp/fast_engine.h"

namespace veltrano {

struct EachTarget : ::testing::TestWithParam<const char*> {
    void SetUp() override {
        widest = fast_engine_target();
        if (!use_fast_engine_target(GetParam())) GTEST_SKIP() << GetParam() << " is not available here";
    }
    void TearDown() override { use_fast_engine_target(widest); }
    const char* widest = nullptr;
};

}  // namespace veltrano
