#include "editor/control_card.h"

#include <gtest/gtest.h>

#include "comp_params.h"
#include "editor_frames.h"
#include "gui/param_slider.h"
#include "gui/value_entry.h"

namespace veltrano::editor {
namespace {

using test_support::RecordingSetter;
using testing::find_item;
using testing::window_named;
using Gestures = std::vector<std::string>;

constexpr const char* kCard = "##control_card";

TEST(ControlCard, SitsLeftOfCentreAboveTheFooterAndInsideTheWindow) {
    const ImVec2 at = card_position({880, 500}, {500, 180});
    EXPECT_FLOAT_EQ(at.x + 250.0f, 440.0f - 28.0f);
    EXPECT_FLOAT_EQ(at.y + 180.0f, 470.0f);
    const ImVec2 squeezed = card_position({400, 150}, {500, 180});
    EXPECT_EQ(squeezed.x, 0.0f);
    EXPECT_EQ(squeezed.y, 0.0f);
}

TEST(ControlCard, DropDownTextsForEveryIndex) {
    EXPECT_EQ(style_text(0), "Clean");
    EXPECT_EQ(style_text(3), "Fet");
    EXPECT_EQ(style_text(4), "Clean");
    EXPECT_EQ(split_text(1), "Transient");
    EXPECT_EQ(split_text(2), "Sustain");
    EXPECT_EQ(split_text(3), "Full");
    EXPECT_EQ(stereo_mode_text(2), "Mid Only");
    EXPECT_EQ(stereo_mode_text(3), "Side Only");
    EXPECT_EQ(stereo_mode_text(4), "Stereo");
    EXPECT_EQ(source_switch_text(0), "SC: INT");
    EXPECT_EQ(source_switch_text(1), "SC: EXT");
    EXPECT_EQ(source_switch_text(2), "SC: INT");
}

class CardFrames : public ::testing::Test {
protected:
    test_support::ImGuiHarness ui;
    CompParams params;
    RecordingSetter setter;
    testing::Body body = [this] { show_control_card(params, setter); };

    void SetUp() override {
        for (int i = 0; i < 3; ++i) ui.frame(body);
    }
    ImGuiWindow& card() { return *window_named(kCard); }

    // Row 3 is the card's last line; its items are centred on it.
    std::optional<ImVec2> find_in_switch_row(const char* label) {
        ImGuiWindow& w = card();
        const float y = w.Pos.y + w.Size.y - 10.0f - ImGui::GetFrameHeight() * 0.5f;
        return find_item(ui, body, w.GetID(label), {w.Pos.x, y}, {w.Pos.x + w.Size.x, y});
    }
    // The character selector's items are centred in its cell.
    std::optional<ImVec2> find_in_selector(const char* label) {
        ImGuiWindow* cell = testing::child_of(&card(), "##character");
        if (!cell) return std::nullopt;
        const float x = cell->Pos.x + cell->Size.x * 0.5f;
        return find_item(ui, body, cell->GetID(label), {x, cell->Pos.y}, {x, cell->Pos.y + cell->Size.y});
    }
    // Opens the drop-down at `button` and clicks `entry` in its list.
    void choose(ImVec2 button, const char* entry) {
        ui.click(button, body);
        ui.frame(body);  // the list sizes itself in its first frame
        ImGuiWindow* list = window_named("##Combo_00");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->Active);
        const float x = list->Pos.x + list->Size.x * 0.5f;
        const auto at = find_item(ui, body, list->GetID(entry), {x, list->Pos.y}, {x, list->Pos.y + list->Size.y});
        ASSERT_TRUE(at) << entry;
        ui.click(*at, body);
    }
};

TEST_F(CardFrames, EachSwitchClickIsOneGestureThatTurnsItOver) {
    struct Case {
        const char* label;
        fw::BoolParam& param;
    };
    for (const Case& c : {Case{"AUTO REL", params.auto_rel}, Case{"AUTO GAIN", params.auto_makeup},
                          Case{"MATCH", params.loud_match}, Case{"LISTEN", params.sc_listen}}) {
        const auto at = find_in_switch_row(c.label);
        ASSERT_TRUE(at) << c.label;
        const bool before = c.param.on();
        setter.clear();
        ui.click(*at, body);
        EXPECT_NE(c.param.on(), before) << c.label;
        ASSERT_EQ(setter.calls.size(), 3u) << c.label;
        EXPECT_EQ(setter.complete_gestures(), Gestures{std::string(c.param.id())});
        ui.click(*at, body);
        EXPECT_EQ(c.param.on(), before) << c.label;
        EXPECT_EQ(setter.complete_gestures().size(), 2u);
    }
}

TEST_F(CardFrames, SourceSwitchFlipsBetweenInternalAndExternal) {
    // One identity under both texts, so that the keyboard focus stays on it.
    auto at = find_in_switch_row("###sc_src");
    ASSERT_TRUE(at);
    ui.click(*at, body);
    EXPECT_EQ(params.sc_src.index(), 1u);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"sc_src"});
    ui.frame(body);
    at = find_in_switch_row("###sc_src");
    ASSERT_TRUE(at);
    ui.click(*at, body);
    EXPECT_EQ(params.sc_src.index(), 0u);
}

TEST_F(CardFrames, StereoDropDownChoosesMidOnlyInOneGesture) {
    const auto button = find_in_switch_row("##stereo_mode");
    ASSERT_TRUE(button);
    choose(*button, "Mid Only");
    EXPECT_EQ(params.stereo_mode.index(), 2u);
    EXPECT_EQ(setter.calls.size(), 3u);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"stereo_mode"});
}

TEST_F(CardFrames, SplitDropDownChoosesSustain) {
    const auto button = find_in_switch_row("##split");
    ASSERT_TRUE(button);
    choose(*button, "Sustain");
    EXPECT_EQ(params.split.index(), 2u);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"split"});
}

TEST_F(CardFrames, AllButtonsSwitchShowsOnlyForTheFetCharacter) {
    EXPECT_FALSE(find_in_selector("ALL-BTN"));
    const auto button = find_in_selector("##style");
    ASSERT_TRUE(button);
    choose(*button, "Fet");
    EXPECT_EQ(params.style.index(), 3u);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"style"});

    const auto all_buttons = find_in_selector("ALL-BTN");
    ASSERT_TRUE(all_buttons);
    const bool before = params.all_btn.on();
    setter.clear();
    ui.click(*all_buttons, body);
    ui.click(*all_buttons, body);
    EXPECT_EQ(params.all_btn.on(), before);
    EXPECT_EQ(setter.complete_gestures(), (Gestures{"all_btn", "all_btn"}));

    choose(*button, "Clean");
    EXPECT_EQ(params.style.index(), 0u);
    ui.frame(body);
    EXPECT_FALSE(find_in_selector("ALL-BTN"));
}

// The framework's slider, as row 2 uses it: 56 points wide at the window's origin.
class SliderFrames : public ::testing::Test {
protected:
    test_support::ImGuiHarness ui;
    CompParams params;
    RecordingSetter setter;
    testing::Body body = [this] {
        testing::in_bare_window("slider", {0, 0}, {300, 40}, [&] { fw::gui::param_slider(params.knee, setter, 56); });
    };
    static constexpr float kBarMiddle = fw::gui::kMinSliderHeight * 0.5f;
    // The value text's slot starts one item spacing after the bar.
    const ImVec2 on_value_text{56.0f + 8.0f + 4.0f, kBarMiddle};
    void SetUp() override {
        for (int i = 0; i < 3; ++i) ui.frame(body);
    }
    // Frames enough apart that the next press is no double-click.
    void rest() {
        for (int i = 0; i < 16; ++i) ui.frame(body);
    }
    bool typing() const { return ImGui::GetIO().WantTextInput; }
    void press_enter() { ui.tap(ImGuiKey_Enter, body); }
};

TEST_F(SliderFrames, IsAtLeastTheMinimumInteractiveSize) {
    const ImGuiID bar = ImHashStr("##param_slider", 0, window_named("slider")->GetID(&params.knee));
    // Where the pointer finds the bar, along each axis through its middle.
    const auto extent = [&](ImVec2 from, ImVec2 step) {
        float found = 0.0f;
        for (int i = 0; i < 160; ++i) {
            ui.move_mouse({from.x + step.x * float(i), from.y + step.y * float(i)});
            ui.frame(body);
            if (ImGui::GetCurrentContext()->HoveredId == bar) found += std::hypot(step.x, step.y);
        }
        return found;
    };
    // The test window's 1-point border clips the bar's first point.
    EXPECT_NEAR(extent({-10, kBarMiddle}, {0.5f, 0}), 56.0f - 1.0f, 0.5f);
    EXPECT_NEAR(extent({20, -10}, {0, 0.25f}), 18.0f, 0.25f);
}

// Once no second press can make it a double-click.
TEST_F(SliderFrames, ClickJumpsToThePointerInOneGesture) {
    const double before = params.knee.normalized();
    ui.click({14, kBarMiddle}, body);
    EXPECT_EQ(params.knee.normalized(), before);
    EXPECT_TRUE(setter.calls.empty());
    rest();
    EXPECT_FLOAT_EQ(params.knee.normalized(), 0.25f);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"knee"});
}

TEST_F(SliderFrames, DragIsOneGestureClampedToTheBar) {
    ui.move_mouse({14, kBarMiddle});
    ui.frame(body);
    ui.press();
    ui.frame(body);
    for (float x : {28.0f, 42.0f, 120.0f}) {
        ui.move_mouse({x, kBarMiddle});
        ui.frame(body);
    }
    EXPECT_EQ(params.knee.normalized(), 1.0f);
    ui.move_mouse({-30, kBarMiddle});
    ui.frame(body);
    EXPECT_EQ(params.knee.normalized(), 0.0f);
    ui.release();
    ui.frame(body);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"knee"});
    EXPECT_EQ(setter.calls.size(), 6u);  // begin, a set for each move, end
}

TEST_F(SliderFrames, ShiftPressMovesFinelyFromTheCurrentValue) {
    const double before = params.knee.normalized();
    ui.set_shift(true);
    ui.move_mouse({28, kBarMiddle});
    ui.frame(body);
    ui.press();
    ui.frame(body);
    ui.move_mouse({28 + 20, kBarMiddle});
    ui.frame(body);
    ui.release();
    ui.frame(body);
    EXPECT_NEAR(params.knee.normalized(), before + 20.0f / 56.0f * fw::gui::kSliderFineFactor, 1e-6f);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"knee"});
    setter.clear();
    ui.click({50, kBarMiddle}, body);
    rest();
    EXPECT_TRUE(setter.calls.empty()) << "a Shift+click jumps nowhere";
}

TEST_F(SliderFrames, DoubleClickRestoresTheDefaultInOneGesture) {
    params.knee.set_plain(12.0f);
    ui.move_mouse({50, kBarMiddle});
    for (int click = 0; click < 2; ++click) {
        ui.press();
        ui.frame(body);
        ui.move_mouse({52, kBarMiddle});  // the second press stays at the default
        ui.frame(body);
        ui.release();
        ui.frame(body);
    }
    rest();
    EXPECT_EQ(params.knee.normalized(), params.knee.default_normalized());
    // No jump to the pointer first.
    EXPECT_EQ(setter.complete_gestures(), Gestures{"knee"});
    EXPECT_EQ(setter.calls.size(), 3u);
    EXPECT_EQ(setter.calls[1].normalized, params.knee.default_normalized());
}

TEST_F(SliderFrames, WheelStepIsOneGestureWithFineFactor) {
    for (const bool fine : {false, true}) {
        params.knee.set_normalized(0.5f);
        setter.clear();
        ui.set_shift(fine);
        ui.move_mouse({28, kBarMiddle});
        ui.frame(body);
        ui.wheel(1.0f);
        ui.frame(body);
        ui.frame(body);
        EXPECT_NEAR(params.knee.normalized(), 0.5f + (fine ? 0.008f : 0.04f), 1e-6f) << "fine " << fine;
        EXPECT_EQ(setter.complete_gestures(), Gestures{"knee"});
    }
    ui.move_mouse({28, 35});
    ui.frame(body);
    setter.clear();
    ui.wheel(1.0f);
    ui.frame(body);
    EXPECT_TRUE(setter.calls.empty()) << "only over the bar";
}

TEST_F(SliderFrames, TypedValueIsAppliedOnEnterAsOneGesture) {
    struct Case {
        const char* how;
        bool ctrl;
        ImVec2 at;
    };
    for (const Case& c : {Case{"click on the value", false, on_value_text}, Case{"ctrl+click on the bar", true, {10, kBarMiddle}}}) {
        SCOPED_TRACE(c.how);
        params.knee.set_plain(6.0f);
        setter.clear();
        rest();
        ui.set_ctrl(c.ctrl);
        ui.click(c.at, body);
        ui.set_ctrl(false);
        EXPECT_TRUE(typing());
        EXPECT_TRUE(setter.calls.empty()) << "opening sends nothing";
        ui.type("12.5");
        ui.frame(body);
        press_enter();
        ui.frame(body);
        EXPECT_FALSE(typing());
        EXPECT_FLOAT_EQ(params.knee.plain(), 12.5f);
        ASSERT_EQ(setter.calls.size(), 3u);
        EXPECT_EQ(setter.complete_gestures(), Gestures{"knee"});
    }
}

TEST_F(SliderFrames, FieldStartsWithTheDisplayedTextAndUnitsAreRead) {
    params.knee.set_plain(8.7f);
    ui.frame(body);
    ui.click(on_value_text, body);
    const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetActiveID());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(std::string(state->TextA.Data), "8.7 dB");
    ui.type("3 dB");
    ui.frame(body);
    press_enter();
    EXPECT_FLOAT_EQ(params.knee.plain(), 3.0f);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"knee"});
}

TEST_F(SliderFrames, RefusedTextEscapeOrAClickElsewhereChangeNothing) {
    struct Case {
        const char* how;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"text that does not read", [&] { ui.type("loud"); ui.frame(body); press_enter(); }},
        {"escape", [&] { ui.type("12"); ui.frame(body); ui.tap(ImGuiKey_Escape, body); }},
        {"click elsewhere", [&] { ui.type("12"); ui.frame(body); ui.click({200, 35}, body); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        params.knee.set_plain(6.0f);
        rest();
        ui.click(on_value_text, body);
        ASSERT_TRUE(typing());
        c.end();
        ui.frame(body);
        EXPECT_FALSE(typing());
        EXPECT_FLOAT_EQ(params.knee.plain(), 6.0f);
        EXPECT_TRUE(setter.calls.empty());
    }
}

TEST(TypedValue, ReadsThroughTheParametersOwnRules) {
    CompParams params;
    RecordingSetter setter;
    EXPECT_TRUE(fw::gui::apply_typed_value(params.sc_hpf, setter, "2.5 kHz"));
    EXPECT_FLOAT_EQ(params.sc_hpf.plain(), params.sc_hpf.clamp_plain(2500.0f));
    EXPECT_TRUE(fw::gui::apply_typed_value(params.knee, setter, "99"));
    EXPECT_FLOAT_EQ(params.knee.plain(), 18.0f) << "clamped as the hosts' text entry clamps";
    EXPECT_EQ(setter.complete_gestures(), (Gestures{"sc_hpf", "knee"}));
    setter.clear();
    for (const char* refused : {"", "abc", "nan", "1,5"}) EXPECT_FALSE(fw::gui::apply_typed_value(params.knee, setter, refused)) << refused;
    EXPECT_TRUE(setter.calls.empty());
}

}  // namespace
}  // namespace veltrano::editor
