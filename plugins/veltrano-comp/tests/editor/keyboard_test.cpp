// The editor from the keyboard alone, through real frames: Tab through every
// control, arrows that nudge, keys that restore defaults, undo and redo.

#include "comp_editor_fixture.h"
#include "editor/keyboard.h"
#include "editor/undo_history.h"
#include "editor/zoom.h"

namespace veltrano::editor {
namespace {

using Keyboard = CompEditorFixture;
using Gestures = std::vector<std::string>;

// Tabs from a fresh editor: the header's A/B toggle, Copy, zoom, previous
// preset, presets, next preset and bypass, then the graph, then the card from
// its threshold knob on.
constexpr int kTabsToBypass = 7;
constexpr int kTabsToGraph = 8;
constexpr int kTabsToThresholdKnob = 9;
constexpr int kTabsToRatioKnob = 10;
constexpr int kControlsInAFreshEditor = 28;  // 20 on the card

// The focus outline's bounds in `data` (none drawn: no vertices).
ColourBounds outline_of(const ImDrawData& data) { return bounds_of(data, ImGui::GetColorU32(ImGuiCol_NavHighlight)); }

ImVec2 middle(const ColourBounds& b) { return {(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f}; }

class KeyboardHands : public Keyboard {
public:
    KeyboardHands() {
        harness.enable_keyboard_navigation();
        frame();
        frame();  // the card lays itself out in its first frame
    }
    void press(ImGuiKey key, bool shift = false, bool ctrl = false) {
        harness.set_shift(shift);
        harness.set_ctrl(ctrl);
        tap(key);
        harness.set_shift(false);
        harness.set_ctrl(false);
    }
    void tab_times(int n) {
        for (int i = 0; i < n; ++i) press(ImGuiKey_Tab);
    }
    ImVec2 outline_now() { return middle(outline_of(frame())); }
};

TEST_F(KeyboardHands, TabShowsTheOutlineAndVisitsEveryControlInReadingOrder) {
    ASSERT_EQ(outline_of(frame()).vertices, 0) << "no outline before a key";
    std::vector<ImVec2> stops;
    for (int i = 0; i < kControlsInAFreshEditor; ++i) {
        press(ImGuiKey_Tab);
        const ColourBounds outline = outline_of(frame());
        ASSERT_GT(outline.vertices, 0) << "Tab " << i + 1;
        stops.push_back(middle(outline));
    }
    const DrawnItem ab = must_find(ItemKind::Button, "[A] / B");
    EXPECT_TRUE(ImRect(ab.min, ab.max).Contains(stops.front())) << "the first control is the A/B toggle";
    for (size_t i = 1; i < stops.size(); ++i) {
        const bool same_row = std::fabs(stops[i].y - stops[i - 1].y) < 12.0f;
        // The selector cell's switches sit under its drop-down, within the knob row.
        const bool back_up_the_row = stops[i].y < stops[i - 1].y && stops[i - 1].y - stops[i].y < 40.0f;
        EXPECT_TRUE(same_row || back_up_the_row ? stops[i].x > stops[i - 1].x : stops[i].y > stops[i - 1].y)
            << "stop " << i << " at " << stops[i].x << ", " << stops[i].y << " after " << stops[i - 1].x << ", "
            << stops[i - 1].y;
    }
    press(ImGuiKey_Tab);
    EXPECT_NEAR(outline_now().x, stops.front().x, 0.5f) << "round to the first";
    press(ImGuiKey_Tab, true);
    EXPECT_NEAR(outline_now().x, stops.back().x, 0.5f) << "Shift+Tab goes back";
    press(ImGuiKey_Tab, true);
    EXPECT_NEAR(outline_now().x, stops[stops.size() - 2].x, 0.5f);
    EXPECT_TRUE(setter.calls.empty()) << "moving the focus changes nothing";
}

TEST_F(KeyboardHands, ArrowsNudgeAFocusedKnobByItsDisplayStepEachPressOneGesture) {
    tab_times(kTabsToThresholdKnob);
    press(ImGuiKey_UpArrow);
    EXPECT_FLOAT_EQ(params.thresh.plain(), -17.9f);
    press(ImGuiKey_RightArrow, true);
    EXPECT_FLOAT_EQ(params.thresh.plain(), -17.89f);
    press(ImGuiKey_DownArrow);
    EXPECT_FLOAT_EQ(params.thresh.plain(), -18.0f) << "back on the display's grid";
    press(ImGuiKey_LeftArrow);
    EXPECT_FLOAT_EQ(params.thresh.plain(), -18.1f);
    EXPECT_EQ(setter.complete_gestures(), (Gestures{"thresh", "thresh", "thresh", "thresh"}));
    EXPECT_GT(outline_of(frame()).vertices, 0);
    for (const ImGuiKey key : {ImGuiKey_Home, ImGuiKey_End, ImGuiKey_Delete}) {
        params.thresh.set_plain(-30.0f);
        press(key);
        EXPECT_FLOAT_EQ(params.thresh.plain(), -18.0f) << "to the default";
    }
}

TEST_F(KeyboardHands, ArrowsOnASwitchMoveTheFocusAndChangeNothing) {
    press(ImGuiKey_DownArrow);  // into the first control, as Tab
    const ImVec2 ab = outline_now();
    const DrawnItem toggle = must_find(ItemKind::Button, "[A] / B");
    EXPECT_TRUE(ImRect(toggle.min, toggle.max).Contains(ab));
    for (const ImGuiKey on : {ImGuiKey_RightArrow, ImGuiKey_DownArrow}) {
        press(on);
        EXPECT_GT(outline_now().x, ab.x);
        press(on == ImGuiKey_RightArrow ? ImGuiKey_LeftArrow : ImGuiKey_UpArrow);
        EXPECT_NEAR(outline_now().x, ab.x, 0.5f);
    }
    EXPECT_TRUE(setter.calls.empty());
}

TEST_F(KeyboardHands, TheGraphTakesTheThresholdAndSlidersTheirOwnValues) {
    tab_times(kTabsToGraph);
    press(ImGuiKey_UpArrow);
    EXPECT_FLOAT_EQ(params.thresh.plain(), -17.9f);
    struct Case {
        int tabs;  // from the control before
        fw::FloatParam& param;
        float after_up, after_down;
    };
    // Steps of the display: 0.1 dB, 1 ms, 0.1 kHz; the LPF starts at its top.
    for (const Case& c : {Case{9, params.knee, 6.1f, 6.0f}, Case{2, params.hold, 1.0f, 0.0f},
                          Case{2, params.sc_lpf, 20000.0f, 19900.0f}}) {
        SCOPED_TRACE(c.param.id());
        tab_times(c.tabs);
        press(ImGuiKey_UpArrow);
        EXPECT_FLOAT_EQ(c.param.plain(), c.after_up);
        press(ImGuiKey_DownArrow);
        EXPECT_FLOAT_EQ(c.param.plain(), c.after_down);
    }
}

TEST_F(KeyboardHands, FocusStaysOnASwitchWhoseTextChanges) {
    tab_times(kTabsToBypass);
    const ImVec2 at = outline_now();
    press(ImGuiKey_Space);
    EXPECT_TRUE(params.bypass.on());
    EXPECT_NEAR(outline_now().x, at.x, 0.5f);
    press(ImGuiKey_Space);
    EXPECT_FALSE(params.bypass.on());
    EXPECT_EQ(setter.complete_gestures(), (Gestures{"bypass", "bypass"}));
}

TEST_F(KeyboardHands, ADropDownOpensAndChoosesFromTheKeyboard) {
    press(ImGuiKey_Tab, true);  // round to the last control: the stereo mode
    press(ImGuiKey_Space);
    frame();
    ASSERT_TRUE(find(ItemKind::Selectable, "Dual Mono")) << "the list is open";
    press(ImGuiKey_DownArrow);
    press(ImGuiKey_Space);
    frame();
    EXPECT_EQ(params.stereo_mode.index(), 1u);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"stereo_mode"});
    EXPECT_FALSE(find(ItemKind::Selectable, "Dual Mono")) << "and closes";
    press(ImGuiKey_Tab);
    EXPECT_GT(outline_of(frame()).vertices, 0) << "Tab goes on from there";
}

TEST(DisplayStep, FollowsWhatTheValueShows) {
    CompParams p;
    struct Case {
        fw::FloatParam& param;
        float plain;
        double step;
    };
    for (const Case& c : {Case{p.thresh, -18.0f, 0.1}, Case{p.hold, 12.0f, 1.0}, Case{p.mix, 0.5f, 0.01},
                          Case{p.sc_hpf, 90.0f, 1.0}, Case{p.sc_lpf, 2500.0f, 100.0}, Case{p.rel, 120.0f, 1.0}}) {
        EXPECT_DOUBLE_EQ(display_step(c.param, c.plain), c.step) << c.param.id();
    }
    p.sc_hpf.set_plain(300.0f);
    EXPECT_FLOAT_EQ(p.sc_hpf.to_plain(nudged(p.sc_hpf, 1.0)), 300.0f) << "held at the range's end";
    p.mix.set_plain(0.5f);
    EXPECT_FLOAT_EQ(p.mix.to_plain(nudged(p.mix, -0.1)), 0.499f);
}

class UndoHands : public KeyboardHands {
public:
    void undo() { press(ImGuiKey_Z, false, true); }
    void redo() { press(ImGuiKey_Z, true, true); }
    void redo_with_y() { press(ImGuiKey_Y, false, true); }
};

TEST_F(UndoHands, EachGesturePresetAndABActionIsOneStep) {
    tab_times(kTabsToThresholdKnob);
    press(ImGuiKey_UpArrow);  // threshold -17.9
    click(must_find(ItemKind::Combo, "Default Setting"));
    click(must_find(ItemKind::Selectable, "Parallel Smash (NY)"));
    ASSERT_FLOAT_EQ(params.thresh.plain(), -30.0f);
    click(must_find(ItemKind::Button, "Copy"));
    click(must_find(ItemKind::Button, "[A] / B"));
    ASSERT_TRUE(editor.state().b_active);
    EXPECT_EQ(editor.undo_history().steps(), 4u);

    setter.clear();
    undo();  // the A/B switch
    EXPECT_FALSE(editor.state().b_active);
    EXPECT_FLOAT_EQ(params.thresh.plain(), -30.0f);
    EXPECT_EQ(setter.complete_gestures().size(), setter.calls.size() / 3) << "one gesture per parameter";
    undo();  // the copy: slot B as it was
    EXPECT_EQ(editor.state().slot_b, FACTORY_PRESETS[0]);
    undo();  // the preset
    EXPECT_FLOAT_EQ(params.thresh.plain(), -17.9f);
    EXPECT_EQ(editor.state().preset_index, 0u);
    EXPECT_EQ(params.style.index(), 0u);
    undo();  // the nudge
    EXPECT_FLOAT_EQ(params.thresh.plain(), -18.0f);
    undo();  // nothing left
    EXPECT_FLOAT_EQ(params.thresh.plain(), -18.0f);

    redo();
    EXPECT_FLOAT_EQ(params.thresh.plain(), -17.9f);
    redo_with_y();
    EXPECT_FLOAT_EQ(params.thresh.plain(), -30.0f);
    EXPECT_EQ(editor.state().preset_index, 6u);
    EXPECT_STREQ(preset_label(editor.state().preset_index), "Parallel Smash (NY)");
}

TEST_F(UndoHands, HostAutomationIsNoStepAndSurvivesAnUndo) {
    tab_times(kTabsToRatioKnob);
    press(ImGuiKey_UpArrow);
    const float ratio = params.ratio.plain();
    params.thresh.set_plain(-40.0f);  // the host's automation
    params.ratio.set_plain(ratio);
    frame();
    EXPECT_EQ(editor.undo_history().steps(), 1u);
    undo();
    EXPECT_FLOAT_EQ(params.ratio.plain(), 4.0f);
    EXPECT_FLOAT_EQ(params.thresh.plain(), -40.0f) << "automation stays";
}

TEST_F(UndoHands, ADragIsOneStepAndANewChangeDropsTheRedos) {
    frame();
    const DrawnItem copy = must_find(ItemKind::Button, "Copy");
    // The threshold drag over the graph, a few frames long.
    harness.move_mouse({60.0f, 120.0f});
    frame();
    harness.press();
    frame();
    for (float x : {80.0f, 120.0f, 160.0f}) {
        harness.move_mouse({x, 120.0f});
        frame();
    }
    harness.release();
    frame();
    const float dragged = params.thresh.plain();
    ASSERT_NE(dragged, -18.0f);
    EXPECT_EQ(editor.undo_history().steps(), 1u);
    undo();
    EXPECT_FLOAT_EQ(params.thresh.plain(), -18.0f);
    EXPECT_TRUE(editor.undo_history().can_redo());
    click(copy);
    EXPECT_FALSE(editor.undo_history().can_redo());
}

TEST_F(UndoHands, KeepsAtLeastAHundredSteps) {
    tab_times(kTabsToThresholdKnob);
    for (size_t i = 0; i < kUndoDepth + 10; ++i) press(ImGuiKey_DownArrow);
    EXPECT_EQ(editor.undo_history().steps(), kUndoDepth);
    for (size_t i = 0; i < kUndoDepth; ++i) undo();
    EXPECT_FLOAT_EQ(params.thresh.plain(), -19.0f) << "all but the ten oldest undone";
    EXPECT_FALSE(editor.undo_history().can_undo());
}

TEST(Zoom, StepsThroughItsLevelsAndStopsAtTheEnds) {
    EXPECT_EQ(zoom_step(100, 1), 125u);
    EXPECT_EQ(zoom_step(100, -1), 75u);
    EXPECT_EQ(zoom_step(200, 1), 200u);
    EXPECT_EQ(zoom_step(75, -3), 75u);
    EXPECT_EQ(zoom_step(140, 0), 150u) << "from the nearest level";
    EXPECT_EQ(zoom_text(125), "125%");
}

TEST_F(KeyboardHands, CtrlPlusAndMinusZoomAndTheHeaderMenuChoosesALevel) {
    const fw::EditorWindowState& window = params.editor_state;
    const auto ctrl_type = [&](const char* text) {
        harness.set_ctrl(true);
        harness.type(text);
        frame();
        harness.set_ctrl(false);
    };
    ctrl_type("+");
    EXPECT_EQ(window.zoom_percent(), 125u);
    ctrl_type("=");
    EXPECT_EQ(window.zoom_percent(), 150u);
    ctrl_type("-");
    EXPECT_EQ(window.zoom_percent(), 125u);
    ctrl_type("0");
    EXPECT_EQ(window.zoom_percent(), 100u);
    harness.type("+");
    frame();
    EXPECT_EQ(window.zoom_percent(), 100u) << "not without Ctrl";

    click(must_find(ItemKind::Combo, "100%"));
    frame();
    click(must_find(ItemKind::Selectable, "200%"));
    EXPECT_EQ(window.zoom_percent(), 200u);
    EXPECT_TRUE(setter.calls.empty()) << "the zoom is no parameter";
    EXPECT_EQ(editor.undo_history().steps(), 0u);
}

// Dragging the resize corner asks for the window record's size: the
// toolkit's points times the zoom, never below the zoomed minimum.
TEST(ZoomedResize, DesiredSizeIsInTheRecordsUnits) {
    EXPECT_EQ(desired_size({994, 594}, 1.5), (WindowSize{1500, 900}));
    EXPECT_EQ(desired_size({10, 10}, 1.5), (WindowSize{1170, 660}));
}

}  // namespace
}  // namespace veltrano::editor
