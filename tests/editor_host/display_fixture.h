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

}  // namespace editor_test
