#pragma once
// Editor tests need an X display: the session's own, or a private Xvfb the
// test program starts when DISPLAY is unset. Without either they skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host_window.h"
#include "x_display.h"

namespace editor_test {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why_not;
        if (!gui_test::ensure_display(why_not)) GTEST_SKIP() << why_not;
    }
};

// The editor's fills at points where nothing else is drawn: the top bar's
// left margin and the footer's, near the window's left edge.
inline constexpr uint32_t kTopBarFill = 0x14161B;  // rgb(20, 22, 27)
inline constexpr uint32_t kFooterFill = 0x0F1115;  // rgb(15, 17, 21)

inline uint32_t pixel_at(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
    return pixels.at(size_t(y) * width + x);
}

// Longer than the editor's 25 ms frame period, so the next timer tick is due.
inline void wait_past_frame_period() { std::this_thread::sleep_for(std::chrono::milliseconds(35)); }

// The threshold knob's centre in an editor of the default size.
inline constexpr int kThresholdKnobX = 142;
inline constexpr int kThresholdKnobY = 350;

// Lets the editor lay out its card over a few of the host's frame ticks,
// then presses the threshold knob and drags it down, with the host's event
// dispatch after each step, and keeps the button down: its gesture is open.
template <typename Tick, typename Dispatch>
void drag_threshold_knob_without_release(const ParentWindow& parent, Tick tick, Dispatch dispatch) {
    constexpr int kSettleTicks = 3;
    constexpr int kSteps = 3;
    constexpr int kStepPoints = 8;
    for (int i = 0; i < kSettleTicks; ++i) {
        wait_past_frame_period();
        tick();
    }
    parent.press(kThresholdKnobX, kThresholdKnobY);
    dispatch();
    for (int step = 1; step <= kSteps; ++step) {
        parent.drag_to(kThresholdKnobX, kThresholdKnobY + kStepPoints * step);
        dispatch();
    }
}

}  // namespace editor_test
