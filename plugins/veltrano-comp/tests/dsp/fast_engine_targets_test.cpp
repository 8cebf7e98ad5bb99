#include <hwy/targets.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dsp/fast_engine.h"

namespace veltrano {
namespace {

// The dispatch's own table of CPU features against Highway's detection of
// them: an instruction set the engine offers is one whose every extension
// this processor has, and one the engine is built for is offered wherever it
// has them. A feature missing from the table would run illegal instructions
// on a processor without it.
TEST(FastEngineTargets, OfferedExactlyWhereHighwaySupportsThem) {
    const std::string widest = fast_engine_target();
    const int64_t supported = hwy::SupportedTargets();
    int offered = 0;
    for (int bit = 0; bit < 63; ++bit) {
        const int64_t target = int64_t{1} << bit;
        const std::string name = hwy::TargetName(target);
        if (name == "Unknown" || !use_fast_engine_target(name.c_str())) continue;
        ++offered;
        EXPECT_NE(supported & target, 0) << name << " is offered, but Highway finds it unsupported here";
    }
    EXPECT_GE(offered, 1) << "the baseline always runs";
#if HWY_ARCH_X86_64
    for (const int64_t built : {int64_t{HWY_AVX2}, int64_t{HWY_SSE4}}) {
        if ((supported & built) == 0) continue;
        EXPECT_TRUE(use_fast_engine_target(hwy::TargetName(built))) << hwy::TargetName(built);
    }
#endif
    ASSERT_TRUE(use_fast_engine_target(widest.c_str()));
}

}  // namespace
}  // namespace veltrano
