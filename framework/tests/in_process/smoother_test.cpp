/*
 * Pins down the linear ramp that smooths parameter changes. Settling gives a resting value and,
 * from the sample rate, the ramp length; a new target then starts a ramp of that length from the
 * current value, and each next call moves one step. The batch call must match single steps
 * exactly, in its values and in the state it leaves behind.
 */
#include "params/smoother.h"

#include <gtest/gtest.h>

#include <vector>

namespace fw {
namespace {

// Samples until the smoother first returns the target.
int samples_to_reach(LinearSmoother& s, float target) {
    for (int n = 1; n < 1'000'000; ++n)
        if (s.next() == target) return n;
    // No expected count is negative, so a ramp that misses its target fails the comparison instead
    // of looping for ever.
    return -1;
}

TEST(SmootherTest, RampLengthFollowsTheSampleRate) {
    struct Case {
        float rate;
        int steps;
    } const cases[] = {{48000.0f, 480}, {44100.0f, 441}, {96000.0f, 960}, {8000.0f, 80}};
    // The counts are a hundredth of the rate, a ramp of 10 ms: 48000 gives 480 steps.
    for (const auto& c : cases) {
        LinearSmoother s;
        s.settle(0.0f, c.rate);
        s.set_target(-12.3f);
        EXPECT_EQ(samples_to_reach(s, -12.3f), c.steps) << c.rate;
        EXPECT_EQ(s.next(), -12.3f) << "holds the target afterwards";
    }
}

TEST(SmootherTest, StepsAreEvenAndTheLastIsExact) {
    LinearSmoother s;
    s.settle(-18.0f, 48000.0f);
    s.set_target(0.0f);
    // One step is 18 / 480 = 0.0375, so the first value is about -17.9625. With the 478 steps
    // below, 479 are taken, and the 480th must land on the target without rounding error.
    EXPECT_NEAR(s.next(), -18.0f + 18.0f / 480.0f, 1e-5f);
    for (int i = 0; i < 478; ++i) s.next();
    EXPECT_EQ(s.next(), 0.0f);
    EXPECT_EQ(s.steps_left(), 0u);
}

TEST(SmootherTest, RetargetRampsFromWhereItStands) {
    LinearSmoother s;
    s.settle(0.0f, 48000.0f);
    s.set_target(10.0f);
    // Half of the 480 steps towards 10 leaves the value at about 5. The new ramp is again 480
    // steps long, so its first step is 5 / 480 down.
    for (int i = 0; i < 240; ++i) s.next();
    s.set_target(0.0f);
    EXPECT_NEAR(s.next(), 5.0f - 5.0f / 480.0f, 1e-4f);
}

TEST(SmootherTest, SettleAndJumpSkipTheRamp) {
    LinearSmoother s;
    s.settle(1.0f, 48000.0f);
    EXPECT_EQ(s.next(), 1.0f);
    s.set_target(2.0f);
    s.jump_to(3.0f);
    EXPECT_EQ(s.next(), 3.0f);
    s.set_target(4.0f);  // the jump kept the ramp length
    EXPECT_EQ(samples_to_reach(s, 4.0f), 480);
}

TEST(SmootherTest, NeverSettledJumpsStraightToTheTarget) {
    LinearSmoother s;
    s.set_target(5.0f);
    EXPECT_EQ(s.next(), 5.0f);
}

TEST(SmootherTest, ARunIsThatManySingleSteps) {
    // Runs that start, end and straddle the ramp's last step, and runs of a
    // settled smoother, bit for bit against next().
    const struct {
        // With 470 steps taken, a run of 10 ends on the ramp's last step, while a run of 11 also
        // holds the target for one sample.
        uint32_t before;  // single steps taken first
        uint32_t run;
    } cases[] = {{0, 1}, {0, 16}, {0, 479}, {0, 480}, {0, 600}, {470, 10}, {470, 11}, {479, 1}, {480, 32}, {100, 0}};
    for (const auto& c : cases) {
        LinearSmoother stepped, batched;
        for (LinearSmoother* s : {&stepped, &batched}) {
            s->settle(-18.0f, 48000.0f);
            s->set_target(-2.7f);
            for (uint32_t i = 0; i < c.before; ++i) s->next();
        }
        // The extra element holds a value outside the ramp's -18 to -2.7, so a write past the run
        // shows; it also gives the empty run a valid buffer.
        std::vector<float> run(c.run + 1, 99.0f);
        batched.next_run(run.data(), c.run);
        for (uint32_t i = 0; i < c.run; ++i) ASSERT_EQ(run[i], stepped.next()) << c.before << "+" << i;
        EXPECT_EQ(run[c.run], 99.0f) << "writes n values only";
        EXPECT_EQ(batched.steps_left(), stepped.steps_left());
        EXPECT_EQ(batched.next(), stepped.next()) << "and carries on from where the steps would be";
    }
}

TEST(SmootherTest, HugeRatesSaturateTheStepCount) {
    // A hundredth of this rate is far above what 32 bits hold, and converting such a float
    // unchecked is undefined.
    EXPECT_EQ(LinearSmoother::ramp_steps(1e30f), 0xFFFFFFFFu);
    EXPECT_EQ(LinearSmoother::ramp_steps(0.0f), 0u);
}

}  // namespace
}  // namespace fw
