// The control card's layout through real frames of the editor: the spacing
// of its separators, and that nothing in it moves while a value changes.

#include <cmath>

#include "comp_editor_fixture.h"
#include "editor/theme.h"
#include "editor_frames.h"

namespace veltrano::editor {
namespace {

using CardLayout = CompEditorFixture;

constexpr float kCardPaddingTop = 10.0f;
constexpr float kKnobRowHeight = 82.0f;

ImGuiWindow& card() { return *testing::window_named("##control_card"); }

// Vertices in `colour` of the card's own draw list, below `below_y`.
ColourBounds card_vertices(ImU32 colour, float below_y) {
    return bounds_where(*card().DrawList, [&](const ImDrawVert& v) { return v.col == colour && v.pos.y > below_y; });
}

TEST_F(CardLayout, SeparatorsKeepTheirSpacing) {
    frame();
    frame();
    const float knob_row_bottom = card().Pos.y + kCardPaddingTop + kKnobRowHeight;
    // The rule: 6 points of space and half the separator's 6 below the row
    // (with the item spacing after each), row 2 the other half, the spacing
    // and 4 points below it.
    const ColourBounds rule = card_vertices(kSeparatorStroke, knob_row_bottom);
    const float rule_y = knob_row_bottom + 3.0f + 6.0f + 3.0f + 3.0f;
    EXPECT_NEAR(rule.min.y, rule_y - 0.5f, 0.51f);
    // The sliders' filled parts (the rule shares its grey with their bars).
    const ColourBounds row2_bars = card_vertices(kSelectionFill, rule_y);
    EXPECT_NEAR(row2_bars.min.y, rule_y + 3.0f + 3.0f + 4.0f + 3.0f, 0.51f);

    // Row 3's vertical separator: item spacing, its 6 points, item spacing.
    const DrawnItem match = must_find(ItemKind::Selectable, "MATCH");
    const DrawnItem source = must_find(ItemKind::Selectable, "SC: INT");
    EXPECT_FLOAT_EQ(source.min.x, match.max.x + 8.0f + 6.0f + 8.0f);
    const ColourBounds line = bounds_where(*card().DrawList, [&](const ImDrawVert& v) {
        return v.col == kSeparatorStroke && v.pos.y > match.min.y - 1.0f && v.pos.x > match.max.x &&
               v.pos.x < source.min.x;
    });
    ASSERT_GT(line.vertices, 0);
    EXPECT_NEAR((line.min.x + line.max.x) * 0.5f, match.max.x + 8.0f + 3.0f, 1.0f);
}

TEST_F(CardLayout, NothingMovesWhileAValueChanges) {
    struct Case {
        fw::FloatParam& param;
        float from, to;
    };
    for (const Case& c : {Case{params.knee, 8.7f, 18.0f}, Case{params.hold, 0.0f, 250.0f},
                          Case{params.sc_hpf, 20.0f, 1500.0f}, Case{params.thresh, -5.0f, -48.0f}}) {
        SCOPED_TRACE(c.param.id());
        c.param.set_plain(c.from);
        frame();
        frame();
        const ImVec2 pos = card().Pos, size = card().Size;
        const std::vector<DrawnItem> before = trace;
        c.param.set_plain(c.to);
        frame();
        frame();
        EXPECT_EQ(card().Pos.x, pos.x);
        EXPECT_EQ(card().Size.x, size.x);
        EXPECT_EQ(card().Size.y, size.y);
        ASSERT_EQ(trace.size(), before.size());
        for (size_t i = 0; i < trace.size(); ++i) {
            EXPECT_EQ(trace[i].min.x, before[i].min.x) << trace[i].text;
            EXPECT_EQ(trace[i].min.y, before[i].min.y) << trace[i].text;
        }
    }
}

// The knob row's value texts stand on one line and its names on another,
// whatever the size of each knob (within a point: round letters dip below).
TEST_F(CardLayout, KnobTextsOfTheRowShareTheirBaselines) {
    frame();
    frame();
    constexpr ImU32 kValueText = rgb(210, 216, 228);
    std::vector<float> value_bottoms, name_bottoms;
    for (const char* cell : {"THRESHOLD", "RATIO", "ATTACK", "RELEASE", "MAKEUP", "MIX"}) {
        const ImGuiWindow* child = testing::child_of(&card(), cell);
        ASSERT_NE(child, nullptr) << cell;
        value_bottoms.push_back(bounds_of(*child->DrawList, kValueText).max.y);
        name_bottoms.push_back(bounds_of(*child->DrawList, kControlLabel).max.y);
    }
    for (size_t i = 1; i < value_bottoms.size(); ++i) {
        EXPECT_NEAR(value_bottoms[i], value_bottoms[0], 1.01f) << "value text of knob " << i;
        EXPECT_NEAR(name_bottoms[i], name_bottoms[0], 1.01f) << "name of knob " << i;
    }
    EXPECT_GT(name_bottoms[0], value_bottoms[0] + 48.0f);
}

}  // namespace
}  // namespace veltrano::editor
