#include "editor/knob.h"

#include <gtest/gtest.h>

#include <cmath>

#include "comp_params.h"
#include "editor/palette.h"
#include "editor_frames.h"

namespace veltrano::editor {
namespace {

using test_support::RecordingSetter;
using testing::in_bare_window;
using testing::vertices_of_colour;
using Kind = RecordingSetter::Kind;

constexpr float kDialSize = 48.0f;
constexpr float kWindowWidth = 100.0f;
constexpr ImU32 kTestAccent = rgb(1, 200, 3);

class KnobFrames : public ::testing::Test {
protected:
    test_support::ImGuiHarness ui;
    CompParams params;
    RecordingSetter setter;
    ImU32 accent = kTestAccent;

    testing::Body body = [this] {
        in_bare_window("knob", {0, 0}, {kWindowWidth, 120},
                       [&] { Knob{params.thresh, kDialSize, accent, "THRESHOLD"}.show(setter); });
    };
    ImDrawData& draw() { return ui.frame(body); }
    // The dial sits under the 10-point value text, centred in the window.
    ImVec2 dial_centre() const {
        return {kWindowWidth * 0.5f, 10.0f + ImGui::GetStyle().ItemSpacing.y + kDialSize * 0.5f};
    }
    // Frames enough apart from any earlier press that this one is no double-click.
    void press_on_dial() {
        ui.move_mouse(dial_centre());
        for (int i = 0; i < 16; ++i) draw();
        ui.press();
        draw();
    }
    void drag_by(float dy, int frames) {
        ImVec2 at = dial_centre();
        for (int i = 1; i <= frames; ++i) {
            ui.move_mouse({at.x, at.y + dy * float(i) / float(frames)});
            draw();
        }
    }
    int sets() const {
        int n = 0;
        for (const auto& c : setter.calls) n += c.kind == Kind::Set;
        return n;
    }
};

TEST_F(KnobFrames, DragOfHundredPointsUpMovesByPointFourFive) {
    struct Case {
        bool shift;
        float expected;
    };
    for (const Case c : {Case{false, 0.65f}, Case{true, 0.2f + 0.45f * 0.15f}}) {
        params.thresh.set_normalized(0.2f);
        setter.clear();
        ui.set_shift(c.shift);
        press_on_dial();
        drag_by(-100.0f, 4);
        ui.release();
        draw();
        EXPECT_NEAR(params.thresh.normalized(), c.expected, 1e-5f) << "shift " << c.shift;
        EXPECT_EQ(setter.complete_gestures(), std::vector<std::string>{"thresh"});
        EXPECT_EQ(sets(), 4);
    }
}

TEST_F(KnobFrames, DragPastTheEndsClampsAndStillSetsEveryMovingFrame) {
    struct Case {
        float start, dy, end;
    };
    for (const Case c : {Case{0.9f, -100.0f, 1.0f}, Case{0.1f, 100.0f, 0.0f}}) {
        params.thresh.set_normalized(c.start);
        setter.clear();
        press_on_dial();
        drag_by(c.dy, 5);
        ui.release();
        draw();
        EXPECT_EQ(params.thresh.normalized(), c.end);
        EXPECT_EQ(sets(), 5);
        EXPECT_EQ(setter.calls.back().kind, Kind::End);
    }
}

TEST_F(KnobFrames, StillFramesOfADragSendNothing) {
    params.thresh.set_normalized(0.5f);
    press_on_dial();
    EXPECT_TRUE(setter.calls.empty()) << "a press alone opens no gesture";
    drag_by(-10.0f, 1);
    const size_t after_move = setter.calls.size();
    draw();
    draw();
    EXPECT_EQ(setter.calls.size(), after_move);
    ui.release();
    draw();
    EXPECT_EQ(setter.complete_gestures(), std::vector<std::string>{"thresh"});
    EXPECT_EQ(sets(), 1);
}

TEST_F(KnobFrames, WheelStepIsOneGestureWithFineFactor) {
    struct Case {
        bool shift;
        float step;
    };
    for (const Case c : {Case{false, 0.04f}, Case{true, 0.008f}}) {
        params.thresh.set_normalized(0.5f);
        setter.clear();
        ui.set_shift(c.shift);
        ui.move_mouse(dial_centre());
        draw();
        draw();
        ui.wheel(1.0f);  // one notch: 50 points
        draw();
        draw();
        EXPECT_NEAR(params.thresh.normalized(), 0.5f + c.step, 1e-6f) << "shift " << c.shift;
        EXPECT_EQ(setter.complete_gestures(), std::vector<std::string>{"thresh"});
    }
    params.thresh.set_normalized(0.99f);
    ui.set_shift(false);
    ui.wheel(1.0f);
    draw();
    EXPECT_EQ(params.thresh.normalized(), 1.0f);
}

TEST_F(KnobFrames, WheelAwayFromTheDialDoesNothing) {
    ui.move_mouse({5, 115});
    draw();
    draw();
    ui.wheel(3.0f);
    draw();
    EXPECT_TRUE(setter.calls.empty());
}

TEST_F(KnobFrames, DoubleClickRestoresTheDefaultInOneGesture) {
    params.thresh.set_normalized(0.9f);
    ui.move_mouse(dial_centre());
    draw();
    draw();
    for (int click = 0; click < 2; ++click) {
        ui.press();
        draw();
        ui.release();
        draw();
    }
    EXPECT_EQ(params.thresh.normalized(), params.thresh.default_normalized());
    EXPECT_EQ(setter.complete_gestures(), std::vector<std::string>{"thresh"});
}

TEST_F(KnobFrames, ValueArcRunsFromOneSegmentToTheWholeTrack) {
    params.thresh.set_normalized(0.0f);
    const int at_zero = vertices_of_colour(draw(), kTestAccent);
    params.thresh.set_normalized(1.0f);
    const int at_one = vertices_of_colour(draw(), kTestAccent);
    ASSERT_GT(at_zero, 0);
    // Each polyline point costs the same number of vertices: 2 points against 25.
    EXPECT_EQ(at_one * 2, at_zero * 25);
}

TEST_F(KnobFrames, TransparentAccentDrawsNoArc) {
    accent = rgb(1, 200, 3, 0);
    params.thresh.set_normalized(0.7f);
    EXPECT_EQ(vertices_of_colour(draw(), kTestAccent), 0);
}

TEST_F(KnobFrames, TypedValueIsAppliedOnEnterAsOneGesture) {
    struct Case {
        const char* how;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"click on the value", [&] { ui.click({kWindowWidth * 0.5f, 5.0f}, body); }},
        {"ctrl+click on the dial",
         [&] {
             ui.set_ctrl(true);
             ui.click(dial_centre(), body);
             ui.set_ctrl(false);
         }},
        {"keyboard activation of the focused dial",
         [&] {
             ui.enable_keyboard_navigation();
             ui.click(dial_centre(), body);      // focuses the dial
             ui.tap(ImGuiKey_DownArrow, body);  // shows the focus: nothing else to go to
             ui.tap(ImGuiKey_Space, body);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        params.thresh.set_plain(-18.0f);
        ui.move_mouse({-100, -100});
        for (int i = 0; i < 16; ++i) draw();
        setter.clear();
        c.open();
        draw();
        EXPECT_TRUE(ImGui::GetIO().WantTextInput);
        EXPECT_TRUE(setter.calls.empty()) << "opening sends nothing";
        ui.type("-20.5");
        draw();
        ui.tap(ImGuiKey_Enter, body);
        draw();
        EXPECT_FALSE(ImGui::GetIO().WantTextInput);
        EXPECT_FLOAT_EQ(params.thresh.plain(), -20.5f);
        ASSERT_EQ(setter.calls.size(), 3u);
        EXPECT_EQ(setter.complete_gestures(), std::vector<std::string>{"thresh"});
    }
}

TEST_F(KnobFrames, HoverRingsTheDialAndAsksForTheVerticalDragPointer) {
    ui.move_mouse({-100, -100});
    const int idle = ImGui::GetMouseCursor();
    EXPECT_EQ(vertices_of_colour(draw(), rgb(150, 150, 150)), 0);
    EXPECT_EQ(idle, ImGuiMouseCursor_Arrow);
    ui.move_mouse(dial_centre());
    draw();
    EXPECT_GT(vertices_of_colour(draw(), rgb(150, 150, 150)), 0);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeNS);
}

TEST(KnobGeometry, ArcSegmentsRoundHalvesAwayAndNeverVanish) {
    struct Case {
        float v;
        int segments;
    };
    for (const Case c : {Case{0.0f, 1}, Case{0.02f, 1}, Case{0.0625f, 2}, Case{0.5f, 12}, Case{1.0f, 24},
                         Case{-0.5f, 1}, Case{NAN, 1}})
        EXPECT_EQ(value_arc_segments(c.v), c.segments) << c.v;
}

TEST(KnobGeometry, SweepPointsLowerLeftUpLowerRight) {
    const auto direction = [](float v) { return ImVec2{std::cos(knob_angle(v)), std::sin(knob_angle(v))}; };
    EXPECT_LT(direction(0.0f).x, 0.0f);
    EXPECT_GT(direction(0.0f).y, 0.0f);  // y grows downwards
    EXPECT_NEAR(direction(0.5f).x, 0.0f, 1e-5f);
    EXPECT_NEAR(direction(0.5f).y, -1.0f, 1e-5f);
    EXPECT_GT(direction(1.0f).x, 0.0f);
    EXPECT_GT(direction(1.0f).y, 0.0f);
}

}  // namespace
}  // namespace veltrano::editor
