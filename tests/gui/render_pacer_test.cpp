// Frames that only time moved wait for a slow renderer; a fast one shows
// every 25 ms frame.

#include "gui/render_pacer.h"

#include <gtest/gtest.h>

namespace {

using fw::gui::RenderPacer;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(RenderPacer, RenderingKeepsWithinItsShareOfTheGuiThread) {
    struct Case {
        microseconds render;
        milliseconds after;  // the next due frame, from the end of the render
        bool shown;
    };
    for (const Case& c : {Case{microseconds(500), milliseconds(25), true},  // a GPU
                          Case{milliseconds(10), milliseconds(25), false},  // software OpenGL
                          Case{milliseconds(10), milliseconds(75), false},
                          Case{milliseconds(10), milliseconds(100), true}}) {
        RenderPacer pacer;
        const RenderPacer::Clock::time_point start{};
        EXPECT_TRUE(pacer.may_present(start)) << "the first frame is shown";
        pacer.presented(start, start + c.render);
        EXPECT_EQ(pacer.may_present(start + c.render + c.after), c.shown)
            << c.render.count() << " us render, " << c.after.count() << " ms later";
    }
}

TEST(RenderPacer, OneSlowRenderAloneBarelySlowsTheFrames) {
    RenderPacer pacer;
    RenderPacer::Clock::time_point t{};
    for (int i = 0; i < 20; ++i) {
        pacer.presented(t, t + microseconds(500));
        t += milliseconds(25);
    }
    pacer.presented(t, t + milliseconds(30));  // one hiccup
    t += milliseconds(30);
    EXPECT_TRUE(pacer.may_present(t + milliseconds(60)));
}

}  // namespace
