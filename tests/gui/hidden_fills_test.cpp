// Opaque rectangle fills that later ones cover wholly are left out of the
// drawing; anything that shows through, or is not such a fill, stays.

#include "gui/hidden_fills.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imgui_harness.h"

namespace {

constexpr ImU32 kOpaque = IM_COL32(20, 22, 27, 255);
constexpr ImU32 kOther = IM_COL32(40, 44, 52, 255);
constexpr ImU32 kTranslucent = IM_COL32(24, 27, 34, 244);

// The area the frame's triangles fill, in square points.
double drawn_area(const ImDrawData& data) {
    double area = 0.0;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer)
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset + i;
                const ImVec2 a = list.VtxBuffer[int(cmd.VtxOffset + idx[0])].pos;
                const ImVec2 b = list.VtxBuffer[int(cmd.VtxOffset + idx[1])].pos;
                const ImVec2 c = list.VtxBuffer[int(cmd.VtxOffset + idx[2])].pos;
                area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5;
            }
    }
    return area;
}

TEST(HiddenFills, OnlyFillsThatLaterOpaqueFillsCoverWhollyAreLeftOut) {
    test_support::ImGuiHarness gui;
    ImDrawData& data = gui.frame([] {
        ImDrawList& d = *ImGui::GetBackgroundDrawList();
        d.AddRectFilled({0, 0}, {880, 500}, kOpaque);  // hidden by the three panels after it
        d.AddRectFilled({0, 0}, {880, 36}, kOther);
        d.AddRectFilled({0, 36}, {880, 476}, kOpaque);
        d.AddRectFilled({0, 476}, {880, 500}, kOther);
        d.AddRectFilled({10, 40}, {60, 90}, kOther);  // hidden by one larger fill
        d.AddRectFilled({5, 38}, {70, 95}, kOpaque);
        d.AddRectFilled({100, 100}, {200, 200}, kOther);  // a translucent one shows it through
        d.AddRectFilled({90, 90}, {210, 210}, kTranslucent);
        d.AddRectFilled({300, 100}, {400, 200}, kOther);  // one rounded, drawn as a path, is no cover
        d.AddRectFilled({290, 90}, {410, 210}, kOpaque, 6.0f);
        d.AddRectFilled({500, 100}, {600, 200}, kOther);  // covered but for one point
        d.AddRectFilled({500, 100}, {599, 200}, kOpaque);
        d.AddRectFilled({700, 100}, {740, 200}, kOther);  // its cover clipped away in part
        d.PushClipRect({0, 0}, {720, 500});
        d.AddRectFilled({690, 90}, {760, 210}, kOpaque);
        d.PopClipRect();
        d.PushClipRect({800, 0}, {840, 500});  // clipped to what a later fill covers
        d.AddRectFilled({780, 100}, {860, 200}, kOther);
        d.PopClipRect();
        d.AddRectFilled({790, 90}, {850, 210}, kOpaque);
    });
    const double before = drawn_area(data);
    EXPECT_EQ(fw::gui::drop_hidden_fills(data), 3);
    EXPECT_DOUBLE_EQ(before - drawn_area(data), 880.0 * 500.0 + 50.0 * 50.0 + 80.0 * 100.0);
    EXPECT_EQ(fw::gui::drop_hidden_fills(data), 0) << "what is left is all seen";
}

}  // namespace
