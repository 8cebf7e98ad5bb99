// The header through real frames of the editor: synthetic clicks aimed at
// the rectangles where the widgets were drawn.

#include "comp_editor_fixture.h"
#include "editor/theme.h"

namespace veltrano::editor {
namespace {

using Header = CompEditorFixture;

// The preset menu open: the click opens it, the next frame lays the list out.
void open_preset_menu(Header& t, const char* closed_text) {
    t.frame();
    t.click(t.must_find(ItemKind::Combo, closed_text));
    t.frame();
    t.frame();
}

TEST_F(Header, ToggleAppliesBAndRelabelsItselfCopyCapturesIntoB) {
    params.thresh.set_plain(-30.0f);
    frame();
    click(must_find(ItemKind::Button, "Copy"));
    EXPECT_TRUE(setter.calls.empty());
    EXPECT_FLOAT_EQ(-30.0f, editor.state().slot_b.thresh);

    params.thresh.set_plain(-40.0f);
    click(must_find(ItemKind::Button, "[A] / B"));
    EXPECT_TRUE(editor.state().b_active);
    EXPECT_EQ(19u, setter.complete_gestures().size());
    EXPECT_FLOAT_EQ(-30.0f, params.thresh.plain());  // B held the copy
    EXPECT_FLOAT_EQ(-40.0f, editor.state().slot_a.thresh);
    frame();
    EXPECT_TRUE(find(ItemKind::Button, "A / [B]"));
    EXPECT_FALSE(find(ItemKind::Button, "[A] / B"));
}

TEST_F(Header, CopyShowsABriefNoteOfWhereTheSettingsWent) {
    frame();
    EXPECT_FALSE(find(ItemKind::Label, "Copied to B"));
    const DrawnItem copy = must_find(ItemKind::Button, "Copy");
    click(copy);
    const DrawnItem note = must_find(ItemKind::Label, "Copied to B");
    EXPECT_EQ(kAccentAmber, note.text_colour);
    EXPECT_GT(note.min.x, copy.max.x);
    EXPECT_LT(note.max.x, must_find(ItemKind::Combo, "100%").min.x) << "clear of the right group";
    const int frames_in_note = int(1.5f / ImGui::GetIO().DeltaTime);
    for (int i = 0; i < frames_in_note; ++i) frame();
    EXPECT_FALSE(find(ItemKind::Label, "Copied to B"));

    click(must_find(ItemKind::Button, "[A] / B"));
    click(must_find(ItemKind::Button, "Copy"));
    EXPECT_TRUE(find(ItemKind::Label, "Copied to A"));
}

TEST_F(Header, SwitchingBypassMovesNothingOnTheRight) {
    frame();
    const DrawnItem menu = must_find(ItemKind::Combo, "Default Setting");
    const DrawnItem zoom = must_find(ItemKind::Combo, "100%");
    const DrawnItem active = must_find(ItemKind::Selectable, "Active");
    click(active);
    ASSERT_TRUE(params.bypass.on());
    frame();
    const DrawnItem bypassed = must_find(ItemKind::Selectable, "BYPASSED");
    EXPECT_EQ(must_find(ItemKind::Combo, "Default Setting").min.x, menu.min.x);
    EXPECT_EQ(must_find(ItemKind::Combo, "100%").min.x, zoom.min.x);
    EXPECT_LT(zoom.max.x, menu.min.x);
    EXPECT_EQ(bypassed.min.x, active.min.x);
    EXPECT_EQ(bypassed.max.x, active.max.x);
    EXPECT_LE(bypassed.max.x, 880.0f - 12.0f) << "inside the bar's margin";
}

TEST_F(Header, BypassIndicatorFollowsTheParameterAndTogglesIt) {
    struct Case {
        bool bypassed;
        const char* text;
        ImU32 text_colour;
    };
    for (const Case& c : {Case{false, "Active", widget_look(WidgetState::Inactive).text},
                          Case{true, "BYPASSED", kSelectionStroke}}) {
        params.bypass.set_plain(c.bypassed ? 1.0f : 0.0f);  // as host automation would
        harness.move_mouse({-1000.0f, -1000.0f});
        frame();
        const DrawnItem indicator = must_find(ItemKind::Selectable, c.text);
        EXPECT_EQ(c.bypassed, indicator.selected) << c.text;
        EXPECT_EQ(c.text_colour, indicator.text_colour) << c.text;
    }

    setter.clear();
    click(must_find(ItemKind::Selectable, "BYPASSED"));
    EXPECT_FALSE(params.bypass.on());
    click(must_find(ItemKind::Selectable, "Active"));
    EXPECT_TRUE(params.bypass.on());
    EXPECT_EQ((std::vector<std::string>{"bypass", "bypass"}), setter.complete_gestures());
}

TEST_F(Header, ChoosingAPresetAppliesItAndTheMenuKeepsItsName) {
    open_preset_menu(*this, "Default Setting");
    const DrawnItem entry = must_find(ItemKind::Selectable, "Parallel Smash (NY)");
    EXPECT_FALSE(entry.selected);
    EXPECT_TRUE(must_find(ItemKind::Selectable, "Default Setting").selected);
    click(entry);
    EXPECT_EQ(6u, editor.state().preset_index);
    EXPECT_EQ(19u, setter.complete_gestures().size());
    EXPECT_FLOAT_EQ(-30.0f, params.thresh.plain());

    frame();
    EXPECT_FALSE(find(ItemKind::Selectable, "Parallel Smash (NY)")) << "the list closes after a choice";
    EXPECT_TRUE(find(ItemKind::Combo, "Parallel Smash (NY)"));

    // Any knob moved: the name stays, marked as changed from the preset.
    setter.set_once(params.thresh, 0.2f);
    click(must_find(ItemKind::Button, "[A] / B"));
    frame();
    EXPECT_TRUE(find(ItemKind::Combo, "Parallel Smash (NY) *"));
}

TEST_F(Header, ChoosingTheSelectedPresetAppliesItAgain) {
    params.ratio.set_plain(10.0f);
    open_preset_menu(*this, "Default Setting");
    click(must_find(ItemKind::Selectable, "Default Setting"));
    EXPECT_EQ(19u, setter.complete_gestures().size());
    EXPECT_FLOAT_EQ(4.0f, params.ratio.plain());
}

TEST_F(Header, ItemsSitInOneCentredRowBetweenTheMargins) {
    frame();
    const float centre_y = 4.0f + (36.0f - 8.0f) / 2.0f;
    const DrawnItem word = must_find(ItemKind::Label, "veltrano");
    const DrawnItem suffix = must_find(ItemKind::Label, "COMP");
    const DrawnItem toggle = must_find(ItemKind::Button, "[A] / B");
    const DrawnItem copy = must_find(ItemKind::Button, "Copy");
    const DrawnItem menu = must_find(ItemKind::Combo, "Default Setting");
    const DrawnItem zoom = must_find(ItemKind::Combo, "100%");
    const DrawnItem indicator = must_find(ItemKind::Selectable, "Active");
    EXPECT_FLOAT_EQ(12.0f, word.min.x);
    EXPECT_EQ(kLightLabel, word.text_colour);
    EXPECT_EQ(kAccentAmber, suffix.text_colour);
    EXPECT_FLOAT_EQ(suffix.max.x + 8.0f + 12.0f, toggle.min.x);
    EXPECT_FLOAT_EQ(toggle.max.x + 8.0f, copy.min.x);
    EXPECT_FLOAT_EQ(880.0f - 12.0f, indicator.max.x);
    const DrawnItem previous = must_find(ItemKind::Button, "<");
    const DrawnItem next = must_find(ItemKind::Button, ">");
    EXPECT_FLOAT_EQ(165.0f, menu.max.x - menu.min.x);
    EXPECT_FLOAT_EQ(previous.max.x + 8.0f, menu.min.x);
    EXPECT_FLOAT_EQ(menu.max.x + 8.0f, next.min.x);
    EXPECT_FLOAT_EQ(indicator.min.x - 16.0f, next.max.x);
    for (const DrawnItem& item : {word, suffix, toggle, copy, previous, menu, next, indicator}) {
        EXPECT_NEAR(centre_y, centre(item).y, 0.5f) << item.text;
    }
}

TEST_F(Header, AHoveredButtonGrowsByOnePointAndItsTextBrightens) {
    frame();
    const DrawnItem idle = must_find(ItemKind::Button, "Copy");
    EXPECT_EQ(widget_look(WidgetState::Inactive).text, idle.text_colour);
    harness.move_mouse(centre(idle));
    frame();
    ImDrawData& data = frame();
    EXPECT_EQ(grey(240), must_find(ItemKind::Button, "Copy").text_colour);
    // A rounded anti-aliased fill keeps its opaque vertices half a point inside
    // its edge; unexpanded they would lie 1.5 points away from these.
    const ColourBounds fill = bounds_of(data, widget_look(WidgetState::Hovered).weak_fill);
    constexpr float kFringe = 0.51f;
    EXPECT_NEAR(idle.min.x - 1.0f, fill.min.x, kFringe);
    EXPECT_NEAR(idle.max.x + 1.0f, fill.max.x, kFringe);
    EXPECT_NEAR(idle.min.y - 1.0f, fill.min.y, kFringe);
    EXPECT_NEAR(idle.max.y + 1.0f, fill.max.y, kFringe);
}

TEST_F(Header, PresetListHasTheMenuFillRoundingAndShadow) {
    open_preset_menu(*this, "Default Setting");
    ImDrawData& data = frame();
    const DrawnItem first = must_find(ItemKind::Selectable, "Default Setting");
    const DrawnItem last = must_find(ItemKind::Selectable, "Parallel Smash (NY)");
    const DrawnItem menu = must_find(ItemKind::Combo, "Default Setting");
    const DrawnItem zoom = must_find(ItemKind::Combo, "100%");
    // The list opens below the menu, at least as wide as it.
    EXPECT_GE(first.min.y, menu.max.y);
    EXPECT_GE(first.max.x - first.min.x, 165.0f - 2.0f * ImGui::GetStyle().FramePadding.x - 0.01f);

    // The list's own draw list: the one whose window fill is rounded.
    const ImDrawList* list = nullptr;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        if (bounds_of(*data.CmdLists[l], kWindowFill).vertices > 4) list = data.CmdLists[l];
    }
    ASSERT_NE(nullptr, list);
    const ColourBounds fill = bounds_of(*list, kWindowFill);
    EXPECT_LT(fill.min.y, first.min.y);
    EXPECT_GT(fill.max.y, last.max.y);
    // Shadow layers reach past the fill by the offset, plus half the blur.
    const ColourBounds shadow = bounds_where(*list, [](const ImDrawVert& v) {
        return (v.col & ~IM_COL32_A_MASK) == 0 && (v.col & IM_COL32_A_MASK) != 0;
    });
    ASSERT_GT(shadow.vertices, 0);
    EXPECT_NEAR(fill.max.x + 6.0f + 4.0f, shadow.max.x, 1.0f);
    EXPECT_NEAR(fill.max.y + 10.0f + 4.0f, shadow.max.y, 1.0f);
}

}  // namespace
}  // namespace veltrano::editor
