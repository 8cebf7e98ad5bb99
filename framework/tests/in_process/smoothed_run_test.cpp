#include "params/smoothed_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fw {
namespace {

constexpr FloatSpec kSpec{"p", "P", -48.0f, 0.0f, Mapping::Linear, 1.0f, -18.0f, " dB", TextStyle::Rounded, 1, true};
constexpr float kRate = 48000.0f;

TEST(SmoothedRunTest, GivesWhatTheSmootherGives) {
    // Blocks of changing length through rests, ramps, a ramp that ends
    // inside a block and new targets: every value bit for bit the value of
    // a parameter stepped on its own, and the two smoothers stay in step.
    FloatParam buffered(kSpec), stepped(kSpec);
    for (FloatParam* p : {&buffered, &stepped}) p->settle(kRate);
    SmoothedRun<128> run;
    const struct {
        float target;  // NaN: no change before the block
        uint32_t frames;
        bool jump = false;  // a requested settle: a new resting value at once
    } blocks[] = {{NAN, 64},   {NAN, 32},        {NAN, 128},       {-30.0f, 100}, {NAN, 128}, {NAN, 128},
                  {NAN, 128},  {NAN, 20},        {NAN, 64},        {NAN, 1},      {-6.0f, 128}, {-30.0f, 16},
                  {NAN, 128},  {NAN, 128},       {NAN, 128},       {NAN, 128},    {-30.0f, 8}, {0.0f, 0},
                  {NAN, 128},  {-12.0f, 64, true}, {-24.0f, 32, true}, {NAN, 32}};
    std::vector<float> expected(128);
    int index = 0;
    for (const auto& b : blocks) {
        SCOPED_TRACE(testing::Message() << "block " << index++);
        for (FloatParam* p : {&buffered, &stepped}) {
            if (!std::isnan(b.target)) p->set_plain(b.target);
            if (b.jump) p->request_settle();
            p->begin_block();
        }
        stepped.next_smoothed_run(expected.data(), b.frames);
        const float* values = run.next(buffered, b.frames);
        for (uint32_t i = 0; i < b.frames; ++i) ASSERT_EQ(values[i], expected[i]) << "sample " << i;
        ASSERT_EQ(buffered.ramping(), stepped.ramping());
    }
}

}  // namespace
}  // namespace fw
