#include "editor/meter_strip.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/palette.h"
#include "editor_frames.h"
#include "gui/fonts.h"

namespace veltrano::editor {
namespace {

using testing::vertices_of_colour;

constexpr ImU32 kLitGreen = rgb(101, 163, 13);
constexpr ImU32 kUnlitLevel = rgb(24, 28, 34);
constexpr ImU32 kUnlitReduction = rgb(30, 20, 22);
constexpr int kVerticesPerRect = 4;

TEST(MeterStrip, LevelSegmentsSpanMinusSixtyToPlusThree) {
    struct Case {
        float db;
        int lit;
    };
    for (const Case c : {Case{-80.0f, 0}, Case{-60.0f, 0}, Case{-28.5f, 20}, Case{3.0f, 40}, Case{12.0f, 40},
                         Case{-59.0f, 1}, Case{NAN, 0}})
        EXPECT_EQ(level_segments_lit(c.db), c.lit) << c.db;
}

TEST(MeterStrip, ReductionSegmentsSpanTwentyFourDb) {
    struct Case {
        float db;
        int lit;
    };
    for (const Case c : {Case{0.0f, 0}, Case{1.0f, 0}, Case{-12.0f, 20}, Case{-24.0f, 40}, Case{-30.0f, 40},
                         Case{-0.4f, 1}, Case{NAN, 0}})
        EXPECT_EQ(reduction_segments_lit(c.db), c.lit) << c.db;
}

TEST(MeterStrip, ReadoutHoldsLevelsAtMinusSixtyButNotTheReduction) {
    EXPECT_EQ(meter_readout(-72.4f, -3.46f, -80.0f), "-60 | -3.5 | -60");
    EXPECT_EQ(meter_readout(-12.2f, -0.03f, -15.0f), "-12 | -0.0 | -15");
    EXPECT_EQ(meter_readout(-20.0f, -40.0f, 2.6f), "-20 | -40.0 | 3");
}

TEST(MeterStrip, LitLevelSegmentsChangeColourNearTheTop) {
    EXPECT_EQ(level_segment_colour(28, 40), kLitGreen);
    EXPECT_EQ(level_segment_colour(29, 40), kAccentAmber);
    EXPECT_EQ(level_segment_colour(36, 40), kAccentAmber);
    EXPECT_EQ(level_segment_colour(37, 40), kAlertRed);
    EXPECT_EQ(level_segment_colour(37, 37), kUnlitLevel);
}

TEST(MeterStrip, ColumnsShareTheStripWithTwoPointGaps) {
    const MeterGeometry g = meter_geometry({824, 36}, {880, 476});
    EXPECT_FLOAT_EQ(g.column_width, 16.0f);
    EXPECT_FLOAT_EQ(g.column_left[0], 826.0f);
    EXPECT_FLOAT_EQ(g.column_left[1], 844.0f);
    EXPECT_FLOAT_EQ(g.column_left[2], 862.0f);
    EXPECT_FLOAT_EQ(g.column_left[2] + g.column_width, 878.0f);
    EXPECT_FLOAT_EQ(g.bar_top, 54.0f);
    EXPECT_FLOAT_EQ(g.bar_bottom, 472.0f);
    EXPECT_FLOAT_EQ(g.pitch, 418.0f / 40.0f);
    EXPECT_FLOAT_EQ(g.segment_height, 418.0f / 40.0f - 1.2f);
}

TEST(MeterStrip, ShortStripKeepsTwentyPointBars) {
    for (float height : {42.0f, 30.0f, 10.0f}) {
        const MeterGeometry g = meter_geometry({0, 0}, {56, height});
        EXPECT_FLOAT_EQ(g.pitch, 0.5f) << height;
        EXPECT_FLOAT_EQ(g.segment_height, 1.0f) << height;
        EXPECT_FLOAT_EQ(g.bar_bottom, height - 4.0f);
    }
}

class MeterStripFrames : public ::testing::Test {
protected:
    test_support::ImGuiHarness ui;

    ImDrawData& draw(ImVec2 min, ImVec2 max, float in, float gr, float out) {
        return ui.frame([&] {
            testing::in_bare_window("strip", {0, 0}, {880, 500}, [&] {
                draw_meter_strip(*ImGui::GetWindowDrawList(), min, max, in, gr, out);
            });
        });
    }
};

TEST_F(MeterStripFrames, ReadoutFitsTheStripOnOneLineKeepingEveryNumber) {
    ui.frame([] {});  // the fonts are the frame's
    ImFont* mono = fw::gui::font(fw::gui::FontFace::Mono, 8.0f);
    struct Case {
        const char* text;
        const char* line;
        bool full_size;
    };
    for (const Case& c : {Case{"0 | 0.0 | 0", "0 | 0.0 | 0", true}, Case{"-5 | 0.0 | -9", "-5|0.0|-9", true},
                          Case{"-5 | -8.5 | -11", "-5|-8.5|-11", true},
                          Case{"-60 | -24.0 | -60", "-60|-24.0|-60", false},
                          Case{"3 | -100.5 | 3", "3|-100.5|3", true}}) {
        SCOPED_TRACE(c.text);
        const ReadoutLayout layout = fit_readout(c.text, 52.0f, mono);
        EXPECT_EQ(layout.line, c.line);
        EXPECT_LE(mono->CalcTextSizeA(layout.size, FLT_MAX, 0.0f, layout.line.c_str()).x, 52.0f + 1e-3f);
        if (c.full_size) {
            EXPECT_FLOAT_EQ(layout.size, 8.0f);
        } else {
            EXPECT_LT(layout.size, 8.0f);
            EXPECT_GT(layout.size, 6.0f) << "the largest that fits";
        }
    }

    const ImDrawData& data = draw({824, 36}, {880, 476}, -5.0f, -24.0f, -60.0f);
    struct {
        ImVec2 min{INFINITY, INFINITY}, max{-INFINITY, -INFINITY};
        int vertices = 0;
    } text;
    for (int l = 0; l < data.CmdListsCount; ++l)
        for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer)
            if ((v.col & ~IM_COL32_A_MASK) == (kLightLabel & ~IM_COL32_A_MASK)) {
                text.min = ImMin(text.min, v.pos);
                text.max = ImMax(text.max, v.pos);
                ++text.vertices;
            }
    ASSERT_GT(text.vertices, 0);
    EXPECT_GE(text.min.x, 824.0f + 2.0f);
    EXPECT_LE(text.max.x, 880.0f - 2.0f);
    EXPECT_GE(text.min.y, 36.0f);
    EXPECT_LE(text.max.y, 36.0f + 18.0f) << "above the bars";
}

TEST_F(MeterStripFrames, PaintsEveryCellLitOrNot) {
    const ImDrawData& data = draw({824, 36}, {880, 476}, -28.5f, -12.0f, -60.0f);
    EXPECT_EQ(vertices_of_colour(data, kLitGreen), 20 * kVerticesPerRect);
    EXPECT_EQ(vertices_of_colour(data, kAlertRed), 20 * kVerticesPerRect);
    EXPECT_EQ(vertices_of_colour(data, kUnlitLevel), (20 + 40) * kVerticesPerRect);
    EXPECT_EQ(vertices_of_colour(data, kUnlitReduction), 20 * kVerticesPerRect);
}

// The bars grow from their start edges: levels up from the bottom, the
// reduction down from under the readout; on a short strip 40 cells of half a
// point pitch (one point tall) run 20 points regardless of the strip's height.
TEST_F(MeterStripFrames, BarsGrowFromTheirStartEdges) {
    const ImDrawData& data = draw({0, 100}, {56, 130}, -60.0f, -30.0f, -60.0f);
    float level_top = 1e9f, level_bottom = -1e9f, reduction_top = 1e9f, reduction_bottom = -1e9f;
    for (int l = 0; l < data.CmdListsCount; ++l)
        for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
            if (v.col == kUnlitLevel) {
                level_top = std::min(level_top, v.pos.y);
                level_bottom = std::max(level_bottom, v.pos.y);
            }
            if (v.col == kAlertRed) {
                reduction_top = std::min(reduction_top, v.pos.y);
                reduction_bottom = std::max(reduction_bottom, v.pos.y);
            }
        }
    EXPECT_FLOAT_EQ(level_bottom, 126.0f);
    EXPECT_FLOAT_EQ(level_top, 126.0f - 39 * 0.5f - 1.0f);
    EXPECT_FLOAT_EQ(reduction_top, 118.0f);
    EXPECT_FLOAT_EQ(reduction_bottom, 118.0f + 39 * 0.5f + 1.0f);
}

}  // namespace
}  // namespace veltrano::editor
