#include "gui/size_negotiation.h"

#include <gtest/gtest.h>

namespace {

using fw::WindowSize;
using fw::gui::adjust_size;

constexpr WindowSize kMinimum{780, 440};
constexpr uint32_t kMax = fw::gui::kLargestWindow;

TEST(SizeNegotiation, AdjustKeepsEachAxisBetweenTheMinimumAndTheLargestWindow) {
    const struct {
        WindowSize asked;
        WindowSize adjusted;
    } cases[] = {
        {{0, 0}, {780, 440}},       {{779, 439}, {780, 440}},   {{780, 440}, {780, 440}},
        {{500, 900}, {780, 900}},   {{1600, 100}, {1600, 440}}, {{880, 500}, {880, 500}},
        {{kMax, kMax}, {kMax, kMax}}, {{kMax + 1, 500}, {kMax, 500}},
        {{UINT32_MAX, UINT32_MAX}, {kMax, kMax}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(adjust_size(c.asked, kMinimum, kMax), c.adjusted) << c.asked.width << "x" << c.asked.height;
        EXPECT_TRUE(fw::gui::is_acceptable_size(c.adjusted, kMinimum, kMax));
    }
    EXPECT_TRUE(fw::gui::can_resize());
    EXPECT_FALSE(fw::gui::is_acceptable_size({779, 500}, kMinimum, kMax));
    EXPECT_FALSE(fw::gui::is_acceptable_size({800, 439}, kMinimum, kMax));
    EXPECT_FALSE(fw::gui::is_acceptable_size({800, kMax + 1}, kMinimum, kMax));
    // The minimum is the editor's: another editor, another bound.
    EXPECT_EQ(adjust_size({300, 200}, {320, 240}, kMax), (WindowSize{320, 240}));
    EXPECT_TRUE(fw::gui::is_acceptable_size({500, 300}, {320, 240}, kMax));
    // A bound below the minimum (little memory, a large scale) wins.
    EXPECT_EQ(adjust_size({9000, 100}, {3000, 3000}, 2048), (WindowSize{2048, 2048}));
}

// Two 8K displays' worth of pixels would take gigabytes of frame buffers:
// the window stays at what a display needs, smaller where memory is short.
TEST(SizeNegotiation, TheLargestWindowFollowsTheMachinesMemory) {
    constexpr uint64_t kGiB = uint64_t(1) << 30;
    const struct {
        uint64_t memory;
        uint32_t largest;
    } cases[] = {
        {0, kMax},  // unknown
        {kGiB / 4, fw::gui::kSmallestBound}, {1 * kGiB, 2896}, {2 * kGiB, 4096},
        {4 * kGiB, 5792}, {8 * kGiB, kMax}, {256 * kGiB, kMax},
    };
    for (const auto& c : cases) EXPECT_EQ(fw::gui::largest_extent_for_memory(c.memory), c.largest) << c.memory;
    EXPECT_LE(fw::gui::largest_window_extent(), kMax);
    EXPECT_GE(fw::gui::largest_window_extent(), fw::gui::kSmallestBound);
}

TEST(SizeNegotiation, PointsAndPixelsUnderAScale) {
    EXPECT_EQ(fw::gui::to_pixels({880, 500}, 1.0), (WindowSize{880, 500}));
    EXPECT_EQ(fw::gui::to_pixels({880, 500}, 1.5), (WindowSize{1320, 750}));
    EXPECT_EQ(fw::gui::to_points({1320, 750}, 1.5), (WindowSize{880, 500}));
    EXPECT_EQ(fw::gui::to_pixels({781, 441}, 1.25), (WindowSize{976, 551}));  // 976.25, 551.25
    EXPECT_EQ(fw::gui::to_points({1171, 661}, 1.5), (WindowSize{781, 441}));  // 780.67, 440.67
}

TEST(SizeNegotiation, HugeSizesSaturateAtTheLargestWindow) {
    EXPECT_EQ(fw::gui::to_pixels({kMax, kMax}, 2.0), (WindowSize{kMax, kMax}));
    EXPECT_EQ(fw::gui::to_pixels({UINT32_MAX, 500}, 3.0), (WindowSize{kMax, 1500}));
    EXPECT_EQ(fw::gui::to_points({UINT32_MAX, UINT32_MAX}, 0.5), (WindowSize{kMax, kMax}));
}

}  // namespace
