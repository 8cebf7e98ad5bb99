#include "editor/gr_display.h"

#include <gtest/gtest.h>

#include <cmath>

#include "comp_params.h"
#include "editor/palette.h"
#include "editor/panels.h"
#include "editor_frames.h"

namespace veltrano::editor {
namespace {

using test_support::RecordingSetter;

// The central area of an 880 x 500 window: below the 36-point top bar, above
// the 24-point footer.
const ImVec2 kAreaMin{0, 36};
const ImVec2 kAreaMax{880, 476};

TEST(GrGeometry, MeterStripIsFiftySixWideUntilTheGraphReachesItsMinimum) {
    struct Case {
        float width;
        float graph_right;
    };
    for (const Case c : {Case{880, 824}, Case{780, 724}, Case{256, 200}, Case{230, 200}}) {
        const GrGeometry g = gr_geometry({0, 36}, {c.width, 476});
        EXPECT_FLOAT_EQ(g.x1, c.graph_right) << c.width;
        EXPECT_FLOAT_EQ(g.xd, 0.44f * c.graph_right);
        EXPECT_FLOAT_EQ(g.curve_width, g.xd);
        EXPECT_FLOAT_EQ(g.height, 440.0f);
    }
}

TEST(GrGeometry, LevelsMapFromMinusSixtyToZero) {
    EXPECT_EQ(level_fraction(-60.0f), 0.0f);
    EXPECT_EQ(level_fraction(-90.0f), 0.0f);
    EXPECT_EQ(level_fraction(-30.0f), 0.5f);
    EXPECT_EQ(level_fraction(0.0f), 1.0f);
    EXPECT_EQ(level_fraction(6.0f), 1.0f);
    EXPECT_EQ(level_fraction(NAN), 0.0f);
}

TEST(StaticCurve, HardAndSoftKnees) {
    const CurveSettings hard{-20.0f, 4.0f, 0.0f, 40.0f};
    EXPECT_EQ(static_gain(-30.0f, hard), 0.0f);
    EXPECT_EQ(static_gain(-20.0f, hard), 0.0f);
    EXPECT_FLOAT_EQ(static_gain(-12.0f, hard), -6.0f);  // 8 dB over, three quarters taken

    const CurveSettings soft{-20.0f, 4.0f, 6.0f, 40.0f};
    EXPECT_EQ(static_gain(-23.0f, soft), 0.0f);
    EXPECT_FLOAT_EQ(static_gain(-20.0f, soft), -0.75f * 9.0f / 12.0f);
    EXPECT_FLOAT_EQ(static_gain(-17.0f, soft), -0.75f * 3.0f);

    const CurveSettings unity{-20.0f, 1.0f, 6.0f, 40.0f};
    EXPECT_EQ(static_gain(0.0f, unity), 0.0f);
    const CurveSettings below_unity{-20.0f, 0.5f, 0.0f, 40.0f};
    EXPECT_EQ(static_gain(0.0f, below_unity), 0.0f);
}

TEST(StaticCurve, RangeLimitsTheCurveButNotTheOperatingPoint) {
    const GrGeometry g = gr_geometry(kAreaMin, kAreaMax);
    const CurveSettings curve{-40.0f, 20.0f, 0.0f, 6.0f};
    const CurvePoints points = transfer_curve(g, curve);
    // Input 0 dB (the last point) would lose 38 dB; the range holds it at -6.
    EXPECT_FLOAT_EQ(points[80].x, g.xd);
    EXPECT_NEAR(points[80].y, g.y2 - level_fraction(-6.0f) * g.height, 1e-3f);
    EXPECT_FLOAT_EQ(points[0].x, g.x0);
    EXPECT_FLOAT_EQ(points[0].y, g.y2);
    const ImVec2 op = operating_point(g, curve, 0.0f);
    EXPECT_FLOAT_EQ(op.x, g.xd);
    EXPECT_GT(op.y, points[80].y) << "below the range-limited curve";

    const CurveSettings unlimited{-40.0f, 20.0f, 0.0f, NAN};
    EXPECT_NEAR(transfer_curve(g, unlimited)[80].y, operating_point(g, unlimited, 0.0f).y, 1e-3f);
}

TEST(StaticCurve, UnityRatioDrawsTheDiagonal) {
    const GrGeometry g = gr_geometry(kAreaMin, kAreaMax);
    const CurvePoints points = transfer_curve(g, {-20.0f, 1.0f, 12.0f, 40.0f});
    for (int k = 0; k < kCurvePoints; ++k) {
        const float f = float(k) / 80.0f;
        EXPECT_NEAR(points[k].x, g.x0 + f * g.curve_width, 1e-3f);
        EXPECT_NEAR(points[k].y, g.y2 - f * g.height, 1e-3f);
    }
}

TEST(StaticCurve, OperatingPointStaysOnTheCurveRegion) {
    const GrGeometry g = gr_geometry(kAreaMin, kAreaMax);
    const CurveSettings curve{-20.0f, 4.0f, 6.0f, 40.0f};
    EXPECT_FLOAT_EQ(operating_point(g, curve, 6.0f).x, g.xd);
    EXPECT_FLOAT_EQ(operating_point(g, curve, -60.0f).x, g.x0);
    EXPECT_FLOAT_EQ(operating_point(g, curve, -75.0f).x, g.x0);
}

TEST(HistoryTraces, SilenceLiesOnTheEdgesAndNewestIsRightmost) {
    const GrGeometry g = gr_geometry(kAreaMin, kAreaMax);
    HistoryRow levels;
    levels.fill(-60.0f);
    HistoryRow reductions;
    reductions.fill(0.0f);
    reductions[239] = -48.0f;
    reductions[238] = -12.0f;
    reductions[237] = NAN;
    const TracePoints level = level_trace(g, levels);
    const TracePoints reduction = reduction_trace(g, reductions);
    EXPECT_FLOAT_EQ(level[0].x, g.xd);
    EXPECT_FLOAT_EQ(level[239].x, g.x1);
    for (const ImVec2 p : level) EXPECT_EQ(p.y, g.y2);
    EXPECT_EQ(reduction[0].y, g.y0);
    EXPECT_EQ(reduction[237].y, g.y0);
    EXPECT_FLOAT_EQ(reduction[238].y, g.y0 + 0.5f * 0.55f * g.height);
    EXPECT_FLOAT_EQ(reduction[239].y, g.y0 + 0.55f * g.height);
}

TEST(CurveGestures, PointerMapsToThresholdBetweenMinusFortyEightAndZero) {
    const GrGeometry g = gr_geometry(kAreaMin, kAreaMax);
    EXPECT_EQ(threshold_at_pointer(g, g.x0 - 50.0f), -48.0f);
    EXPECT_EQ(threshold_at_pointer(g, g.x0 + 0.1f * g.curve_width), -48.0f);
    EXPECT_FLOAT_EQ(threshold_at_pointer(g, g.x0 + 0.5f * g.curve_width), -30.0f);
    EXPECT_EQ(threshold_at_pointer(g, g.xd + 200.0f), 0.0f);
    EXPECT_FLOAT_EQ(ratio_after_wheel(0.5f, 50.0f), 0.55f);
    EXPECT_EQ(ratio_after_wheel(0.98f, 50.0f), 1.0f);
    EXPECT_EQ(ratio_after_wheel(0.02f, -50.0f), 0.0f);
}

class CentralFrames : public ::testing::Test {
protected:
    test_support::ImGuiHarness ui;
    CompParams params;
    RecordingSetter setter;
    HistoryRows history{};
    MeterReadings meters{-18.0f, -22.0f, -4.0f};
    GrGeometry g = gr_geometry(kAreaMin, kAreaMax);

    void SetUp() override {
        history[0].fill(-60.0f);
        history[1].fill(-60.0f);
        history[2].fill(0.0f);
    }
    ImDrawData& draw() {
        return ui.frame([&] {
            testing::in_bare_window("central", kAreaMin, {kAreaMax.x - kAreaMin.x, kAreaMax.y - kAreaMin.y}, [&] {
                draw_central(FrameReadings{meters, history}, params, setter);
            });
        });
    }
    // High in the curve region, clear of the control card.
    ImVec2 in_curve_region(float fraction) const { return {g.x0 + fraction * g.curve_width, g.y0 + 40.0f}; }
    void settle() {
        for (int i = 0; i < 3; ++i) draw();
    }
};

TEST_F(CentralFrames, ThresholdDragIsOneGestureClampedToItsRange) {
    ui.move_mouse(in_curve_region(0.6f));
    settle();
    ui.press();
    draw();
    EXPECT_TRUE(setter.calls.empty()) << "a press alone does not move the threshold";

    ui.move_mouse(in_curve_region(0.5f));
    draw();
    // The toolkit places the pointer on whole points: a sixth of a dB each.
    EXPECT_NEAR(params.thresh.plain(), -30.0f, 0.17f);
    ui.move_mouse({g.x0 + 1.0f, g.y0 + 300.0f});  // height is ignored
    draw();
    EXPECT_NEAR(params.thresh.plain(), -48.0f, 1e-3f);
    ui.move_mouse({g.x2 + 100.0f, g.y0 + 40.0f});  // beyond the region, and the window
    draw();
    EXPECT_NEAR(params.thresh.plain(), 0.0f, 1e-3f);
    ui.release();
    draw();
    draw();
    EXPECT_EQ(setter.complete_gestures(), std::vector<std::string>{"thresh"});
}

TEST_F(CentralFrames, WheelOverTheCurveRegionStepsTheRatio) {
    params.ratio.set_normalized(0.3f);
    ui.move_mouse(in_curve_region(0.5f));
    settle();
    ui.wheel(1.0f);
    draw();
    EXPECT_NEAR(params.ratio.normalized(), 0.35f, 1e-6f);
    ui.wheel(-2.0f);
    draw();
    EXPECT_NEAR(params.ratio.normalized(), 0.25f, 1e-6f);
    draw();  // no wheel: nothing
    EXPECT_EQ(setter.complete_gestures(), (std::vector<std::string>{"ratio", "ratio"}));

    setter.clear();
    ui.move_mouse({g.xd + 100.0f, g.y0 + 40.0f});  // the history region takes no wheel
    settle();
    ui.wheel(1.0f);
    draw();
    EXPECT_TRUE(setter.calls.empty());
}

TEST_F(CentralFrames, PointerOverTheCurveRegionHighlightsTheThresholdAndAsksForTheDragShape) {
    constexpr ImU32 kHighlight = rgb(245, 185, 65, 110);
    // The marks' own colour differs only in alpha: count exact matches.
    const auto highlighted = [&] {
        const ImDrawData& data = draw();
        for (int l = 0; l < data.CmdListsCount; ++l)
            for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer)
                if (v.col == kHighlight) return true;
        return false;
    };
    ui.move_mouse({g.xd + 100.0f, g.y0 + 40.0f});
    EXPECT_FALSE(highlighted());
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
    ui.move_mouse(in_curve_region(0.5f));
    draw();
    EXPECT_TRUE(highlighted());
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    ui.press();
    draw();
    ui.move_mouse({g.xd + 100.0f, g.y0 + 40.0f});  // the drag keeps it past the region
    EXPECT_TRUE(highlighted());
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    ui.release();
    draw();
}

TEST_F(CentralFrames, PaintsCurveTracesOperatingPointAndCard) {
    const ImDrawData& data = draw();
    constexpr ImU32 kCurveColour = rgb(225, 230, 240);
    constexpr ImU32 kLevelTrace = rgb(180, 188, 205);
    EXPECT_GT(testing::vertices_of_colour(data, kCurveColour), 0);
    EXPECT_GT(testing::vertices_of_colour(data, kLevelTrace), 0);
    EXPECT_GT(testing::vertices_of_colour(data, kAccentAmber), 0);
    EXPECT_GT(testing::vertices_of_colour(data, kGraphFill), 0);
    const ImGuiWindow* card = testing::window_named("##control_card");
    ASSERT_NE(card, nullptr);
    draw();  // the card sizes itself in its first frame
    // The toolkit puts windows on whole points.
    EXPECT_NEAR(card->Pos.x + card->Size.x * 0.5f, 880.0f * 0.5f - 28.0f, 1.0f);
    EXPECT_NEAR(card->Pos.y + card->Size.y, 500.0f - 30.0f, 1.0f);
}

// The traces pass under the scale labels, which stay whole inside the graph,
// the "0" on the top edge too.
TEST_F(CentralFrames, ScaleLabelsLieOverTheTracesInsideTheGraph) {
    draw();
    const ImDrawList& list = *testing::window_named("central")->DrawList;
    int last_trace = -1, first_label = -1;
    struct {
        ImVec2 min{INFINITY, INFINITY}, max{-INFINITY, -INFINITY};
    } labels;
    for (int i = 0; i < list.VtxBuffer.Size; ++i) {
        const ImDrawVert& v = list.VtxBuffer[i];
        const ImU32 colour = v.col & ~IM_COL32_A_MASK;
        if (colour == (kAlertRed & ~IM_COL32_A_MASK) && v.pos.x < g.x1) last_trace = i;
        if (colour == (kScaleLabel & ~IM_COL32_A_MASK)) {
            if (first_label < 0) first_label = i;
            labels.min = ImMin(labels.min, v.pos);
            labels.max = ImMax(labels.max, v.pos);
        }
    }
    ASSERT_GE(last_trace, 0);
    ASSERT_GE(first_label, 0);
    EXPECT_GT(first_label, last_trace);
    EXPECT_GE(labels.min.y, g.y0);
    EXPECT_LE(labels.max.y, g.y2);
    EXPECT_LE(labels.max.x, g.x1);
}

}  // namespace
}  // namespace veltrano::editor
