#include <cstring>

#include "comp_editor_fixture.h"
#include "editor/theme.h"

namespace veltrano::editor {
namespace {

using Frame = CompEditorFixture;

TEST_F(Frame, AsksForTheNextFrameAndCopiesTheHistoryOldestFirst) {
    frame();
    EXPECT_EQ(25'000'000u, last_repaint_ns);
    EXPECT_EQ(idle_history_rows(), editor.state().history) << "no audio yet: -60, -60 and 0 everywhere";

    publish_block(*plugin.history, *plugin.meters, 0.5f, 0.25f, -3.0f, 64);
    frame();
    const HistoryRows& rows = editor.state().history;
    EXPECT_NEAR(-6.02f, rows[0][kHistoryLength - 1], 0.01f);
    EXPECT_NEAR(-12.04f, rows[1][kHistoryLength - 1], 0.01f);
    EXPECT_FLOAT_EQ(-3.0f, rows[2][kHistoryLength - 1]);
    EXPECT_FLOAT_EQ(0.0f, rows[2][kHistoryLength - 2]);
}

TEST_F(Frame, PanelsTileTheSurfaceWhichNeverShrinksBelowTheMinimum) {
    struct Case {
        ImVec2 display, surface;
    };
    for (const Case& c : {Case{{880, 500}, {880, 500}}, Case{{1200, 700}, {1200, 700}},
                          Case{{780, 440}, {780, 440}}, Case{{700, 400}, {780, 440}}}) {
        SCOPED_TRACE(testing::Message() << c.display.x << "x" << c.display.y);
        harness.set_display(c.display);
        frame();
        ImDrawData& data = frame();
        const float w = c.surface.x, h = c.surface.y;
        struct Fill {
            ImU32 colour;
            ImVec2 min, max;
        };
        for (const Fill& f : {Fill{kTopBarFill, {0, 0}, {w, 36}}, Fill{kFooterFill, {0, h - 24}, {w, h}},
                              Fill{kCentralFill, {0, 36}, {w, h - 24}}}) {
            const ColourBounds b = bounds_of(data, f.colour);
            EXPECT_FLOAT_EQ(f.min.x, b.min.x);
            EXPECT_FLOAT_EQ(f.min.y, b.min.y);
            EXPECT_FLOAT_EQ(f.max.x, b.max.x);
            EXPECT_FLOAT_EQ(f.max.y, b.max.y);
        }
        // Separator strokes along the top bar's lower edge and the footer's
        // upper edge (a footer beyond a too-small display is not drawn).
        if (c.display.y < h) continue;
        for (float y : {35.5f, h - 24.0f + 0.5f}) {
            ColourBounds stroke;
            for (int l = 0; l < data.CmdListsCount; ++l) {
                const ColourBounds b = bounds_where(*data.CmdLists[l], [y](const ImDrawVert& v) {
                    return v.col == kSeparatorStroke && std::fabs(v.pos.y - y) <= 1.6f;  // the anti-aliased stroke's reach
                });
                if (b.vertices > 0 && b.max.x - b.min.x >= w) stroke = b;
            }
            EXPECT_GT(stroke.vertices, 0) << "no full-width separator at y " << y;
        }
    }
}

TEST(ResizeRule, DesiredSizeIsPointerPlusHalfTheCornerRaisedToTheMinimumAndRounded) {
    struct Case {
        ImVec2 pointer;
        WindowSize size;
    };
    for (const Case& c : {Case{{874, 494}, {880, 500}}, Case{{1000.4f, 600.6f}, {1006, 607}},
                          Case{{-500, -500}, {780, 440}}, Case{{775, 435.4f}, {781, 441}},
                          Case{{100, 900}, {780, 906}}}) {
        EXPECT_EQ(c.size, desired_size(c.pointer)) << c.pointer.x << ", " << c.pointer.y;
    }
}

TEST_F(Frame, DraggingTheCornerRequestsSizesNeverBelowTheMinimum) {
    frame();
    EXPECT_FALSE(params.editor_state.requested_size);
    harness.move_mouse({874, 494});
    frame();
    harness.press();
    frame();
    EXPECT_FALSE(params.editor_state.requested_size) << "the stored size needs no request";
    harness.move_mouse({1000, 600});
    frame();
    EXPECT_EQ((WindowSize{1006, 606}), params.editor_state.requested_size);
    harness.move_mouse({10, 10});
    frame();
    EXPECT_EQ((WindowSize{780, 440}), params.editor_state.requested_size);
    harness.release();
    frame();
    EXPECT_TRUE(setter.calls.empty()) << "the drag crossed no control";
}

TEST_F(Frame, ResizeCornerAsksForTheDiagonalResizeShape) {
    harness.move_mouse({600, 100});  // the history region: nothing to drag
    frame();
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
    harness.move_mouse({874, 494});
    frame();
    frame();
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeNWSE);
}

TEST_F(Frame, ResizeMarkIsPaintedAfterEverythingElse) {
    ImDrawData& data = frame();
    ASSERT_GT(data.CmdListsCount, 1);
    const ImDrawList& last = *data.CmdLists[data.CmdListsCount - 1];
    const ColourBounds mark = bounds_of(last, widget_look(WidgetState::Inactive).text);
    ASSERT_GT(mark.vertices, 0);
    EXPECT_GE(mark.min.x, 880.0f - 12.0f - 1.0f);
    EXPECT_GE(mark.min.y, 500.0f - 12.0f - 1.0f);
    EXPECT_LE(mark.max.x, 880.0f + 1.0f);  // anti-aliased strokes reach past their ends
    EXPECT_LE(mark.max.y, 500.0f + 1.0f);
}

TEST_F(Frame, ThePluginsEditorSharesItsHandlesAndKeepsItsStateAcrossOpenings) {
    const long before = plugin.params_handle.use_count();
    std::unique_ptr<fw::Editor> created = create_editor(plugin.params_handle, plugin.history, plugin.meters);
    ASSERT_TRUE(created);
    EXPECT_EQ(&params.editor_state, &created->window_state());
    EXPECT_EQ(before + 1, plugin.params_handle.use_count());
    created.reset();

    frame();
    click(must_find(ItemKind::Button, "[A] / B"));
    // The window closes and opens again: a new toolkit context, the same editor.
    test_support::ImGuiHarness reopened;
    editor.build(reopened.context());
    reopened.frame([&] {
        set_item_trace(&trace);
        trace.clear();
        fw::EditorFrame f{reopened.context(), setter};
        editor.update(f);
        set_item_trace(nullptr);
    });
    EXPECT_TRUE(find(ItemKind::Button, "A / [B]"));
}

// Field by field: the record's padding bytes hold whatever was there before.
void expect_same_style(const ImGuiStyle& a, const ImGuiStyle& b) {
    const auto same = [](const char* name, const auto& x, const auto& y) {
        EXPECT_EQ(0, std::memcmp(&x, &y, sizeof x)) << name;
    };
#define SAME(field) same(#field, a.field, b.field)
    SAME(Alpha), SAME(DisabledAlpha), SAME(WindowPadding), SAME(WindowRounding), SAME(WindowBorderSize);
    SAME(WindowMinSize), SAME(WindowTitleAlign), SAME(WindowMenuButtonPosition), SAME(ChildRounding);
    SAME(ChildBorderSize), SAME(PopupRounding), SAME(PopupBorderSize), SAME(FramePadding), SAME(FrameRounding);
    SAME(FrameBorderSize), SAME(ItemSpacing), SAME(ItemInnerSpacing), SAME(CellPadding), SAME(TouchExtraPadding);
    SAME(IndentSpacing), SAME(ColumnsMinSpacing), SAME(ScrollbarSize), SAME(ScrollbarRounding), SAME(GrabMinSize);
    SAME(GrabRounding), SAME(LogSliderDeadzone), SAME(TabRounding), SAME(TabBorderSize);
    SAME(TabMinWidthForCloseButton), SAME(ColorButtonPosition), SAME(ButtonTextAlign), SAME(SelectableTextAlign);
    SAME(DisplayWindowPadding), SAME(DisplaySafeAreaPadding), SAME(MouseCursorScale), SAME(AntiAliasedLines);
    SAME(AntiAliasedLinesUseTex), SAME(AntiAliasedFill), SAME(CurveTessellationTol), SAME(CircleTessellationMaxError);
#undef SAME
    for (int i = 0; i < ImGuiCol_COUNT; ++i) same(ImGui::GetStyleColorName(i), a.Colors[i], b.Colors[i]);
}

TEST(Theme, InstallsTheDarkThemeWithItsFillsAndTheSameResultEveryTime) {
    test_support::ImGuiHarness harness;
    build_theme(harness.context());
    const ImGuiStyle first = ImGui::GetStyle();
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = {1, 0, 0, 1};
    ImGui::GetStyle().ItemSpacing = {20, 20};
    build_theme(harness.context());
    expect_same_style(first, ImGui::GetStyle());

    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(kWindowFill, ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_WindowBg]));
    EXPECT_EQ(kWindowFill, ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_PopupBg]));
    EXPECT_EQ(kSelectionFill, ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Header]));
    EXPECT_EQ(kSeparatorStroke, ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Separator]));
    EXPECT_FLOAT_EQ(6.0f, s.PopupRounding);
    EXPECT_FLOAT_EQ(6.0f, s.WindowRounding);
    EXPECT_EQ(8.0f, s.ItemSpacing.x);
    EXPECT_EQ(3.0f, s.ItemSpacing.y);
    EXPECT_EQ(4.0f, s.FramePadding.x);
    EXPECT_EQ(1.0f, s.FramePadding.y);
}

}  // namespace
}  // namespace veltrano::editor
