// The card in a producer's hands, through real frames of the editor: focus
// shown and driven from the keyboard, tooltips that wait and stay clear.

#include "comp_editor_fixture.h"
#include "editor/theme.h"
#include "editor_frames.h"

namespace veltrano::editor {
namespace {

using Hands = CompEditorFixture;
using Gestures = std::vector<std::string>;

// The theme's focus outline around `item`: its colour, just outside the item.
ColourBounds focus_outline(const ImDrawData& data, const DrawnItem& item) {
    const ImU32 outline = ImGui::GetColorU32(ImGuiCol_NavHighlight);
    ColourBounds all;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ColourBounds b = bounds_where(*data.CmdLists[l], [&](const ImDrawVert& v) {
            return v.col == outline && v.pos.x > item.min.x - 8.0f && v.pos.x < item.max.x + 8.0f &&
                   v.pos.y > item.min.y - 8.0f && v.pos.y < item.max.y + 8.0f;
        });
        all.min = ImMin(all.min, b.min);
        all.max = ImMax(all.max, b.max);
        all.vertices += b.vertices;
    }
    return all;
}

TEST_F(Hands, FocusedSwitchShowsItsOutlineAndTogglesFromTheKeyboard) {
    harness.enable_keyboard_navigation();
    frame();
    frame();  // the card lays itself out in its first frame
    const bool auto_gain = params.auto_makeup.on();
    click(must_find(ItemKind::Selectable, "AUTO REL"));
    EXPECT_EQ(setter.complete_gestures(), Gestures{"auto_rel"});
    const DrawnItem next = must_find(ItemKind::Selectable, "AUTO GAIN");
    EXPECT_EQ(focus_outline(frame(), next).vertices, 0) << "a click shows no keyboard focus";

    tap(ImGuiKey_RightArrow);
    const ColourBounds outline = focus_outline(frame(), next);
    ASSERT_GT(outline.vertices, 0);
    EXPECT_LT(outline.min.x, next.min.x);
    EXPECT_GT(outline.max.x, next.max.x);
    EXPECT_LT(outline.min.y, next.min.y);
    EXPECT_GT(outline.max.y, next.max.y);

    setter.clear();
    tap(ImGuiKey_Space);
    EXPECT_NE(params.auto_makeup.on(), auto_gain);
    tap(ImGuiKey_Enter);
    EXPECT_EQ(params.auto_makeup.on(), auto_gain);
    EXPECT_EQ(setter.complete_gestures(), (Gestures{"auto_makeup", "auto_makeup"}));
}

TEST_F(Hands, TooltipWaitsForTheRestingPointerAndKeepsClearOfItsItem) {
    frame();
    frame();
    const DrawnItem match = must_find(ItemKind::Selectable, "MATCH");
    harness.move_mouse(centre(match));
    const auto tooltip_shown = [&] {
        const ImGuiWindow* tip = testing::window_named("##Tooltip_00");
        return tip != nullptr && tip->Active;
    };
    const int frames_to_wait = int(kTooltipDelaySeconds / ImGui::GetIO().DeltaTime);
    for (int i = 0; i < frames_to_wait - 2; ++i) {
        frame();
        ASSERT_FALSE(tooltip_shown()) << "after " << i + 1 << " frames";
    }
    // Moving on the item starts the wait again.
    harness.move_mouse({centre(match).x + 1.0f, centre(match).y});
    for (int i = 0; i < frames_to_wait - 2; ++i) frame();
    EXPECT_FALSE(tooltip_shown());
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_TRUE(tooltip_shown());
    const ImGuiWindow& tip = *testing::window_named("##Tooltip_00");
    const ImRect tip_rect = tip.Rect();
    EXPECT_FALSE(tip_rect.Overlaps({match.min, match.max}));
    EXPECT_LE(tip_rect.Max.y, 500.0f);
    EXPECT_GE(tip_rect.Min.x, 0.0f);
}

}  // namespace
}  // namespace veltrano::editor
