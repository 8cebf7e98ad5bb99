// Frames that only time moved wait for a slow renderer once it has used its
// credit; a fast one shows every 25 ms frame.

#include "gui/render_pacer.h"

#include <gtest/gtest.h>

namespace {

using fw::gui::RenderPacer;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Every due frame of a moving picture for `seconds`: the share of one core
// spent rendering (a render costing its duration).
double render_share(microseconds render, double seconds) {
    RenderPacer pacer;
    RenderPacer::Clock::time_point t{};
    int due = 0, shown = 0;
    for (; t < RenderPacer::Clock::time_point{} + std::chrono::duration<double>(seconds); t += milliseconds(25)) {
        ++due;
        if (!pacer.may_present(t)) continue;
        pacer.presented(t + render, std::chrono::duration<double>(render).count());
        ++shown;
    }
    return double(shown) * std::chrono::duration<double>(render).count() / (due * 0.025);
}

TEST(RenderPacer, AMovingPictureIsRenderedWithinItsShareOfTheGuiThread) {
    EXPECT_DOUBLE_EQ(render_share(microseconds(500), 20.0), 0.02) << "a GPU shows every frame";
    // Software OpenGL, 20 ms a render: in the long run its share, give or
    // take the 25 ms tick and the first burst.
    const double slow = render_share(milliseconds(20), 20.0);
    EXPECT_GT(slow, RenderPacer::kRenderShare * 0.8);
    EXPECT_LT(slow, RenderPacer::kRenderShare * 1.2);
}

TEST(RenderPacer, APictureThatStartsMovingIsShownAtOnce) {
    RenderPacer pacer;
    RenderPacer::Clock::time_point t{};
    // A few slow renders right after opening (the first frame, an exposure, a change).
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pacer.may_present(t)) << i;
        pacer.presented(t + milliseconds(20), 0.020);
        t += milliseconds(35);
    }
    // Then a long still spell: the credit is back.
    t += std::chrono::seconds(5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(pacer.may_present(t)) << i;
        pacer.presented(t + milliseconds(20), 0.020);
        t += milliseconds(25);
    }
}

}  // namespace
