#include "editor/control_card.h"

#include <gtest/gtest.h>

#include "comp_params.h"
#include "editor_frames.h"
#include "gui/param_slider.h"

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
    auto at = find_in_switch_row("SC: INT");
    ASSERT_TRUE(at);
    ui.click(*at, body);
    EXPECT_EQ(params.sc_src.index(), 1u);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"sc_src"});
    ui.frame(body);
    EXPECT_FALSE(find_in_switch_row("SC: INT"));
    at = find_in_switch_row("SC: EXT");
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
    float bar_middle() const { return ImGui::GetFrameHeight() * 0.5f; }
    void SetUp() override {
        for (int i = 0; i < 3; ++i) ui.frame(body);
    }
};

TEST_F(SliderFrames, ClickJumpsToThePointerInOneGesture) {
    ui.click({14, bar_middle()}, body);
    EXPECT_FLOAT_EQ(params.knee.normalized(), 0.25f);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"knee"});
}

TEST_F(SliderFrames, DragIsOneGestureClampedToTheBar) {
    ui.move_mouse({14, bar_middle()});
    ui.frame(body);
    ui.press();
    ui.frame(body);
    for (float x : {28.0f, 42.0f, 120.0f}) {
        ui.move_mouse({x, bar_middle()});
        ui.frame(body);
    }
    EXPECT_EQ(params.knee.normalized(), 1.0f);
    ui.move_mouse({-30, bar_middle()});
    ui.frame(body);
    EXPECT_EQ(params.knee.normalized(), 0.0f);
    ui.release();
    ui.frame(body);
    EXPECT_EQ(setter.complete_gestures(), Gestures{"knee"});
    EXPECT_EQ(setter.calls.size(), 7u);  // begin, five sets, end
}

}  // namespace
}  // namespace veltrano::editor
