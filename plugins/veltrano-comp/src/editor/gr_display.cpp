#include "editor/gr_display.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/control_card.h"
#include "editor/keyboard.h"
#include "editor/knob.h"
#include "editor/meter_strip.h"
#include "editor/palette.h"
#include "editor/panels.h"
#include "dsp/static_curve.h"
#include "gui/fonts.h"
#include "history.h"

namespace veltrano::editor {
namespace {

constexpr float kMinGraphWidth = 200.0f;
constexpr float kDividerAt = 0.44f;  // of the graph's width
constexpr float kSpanDb = 60.0f;
constexpr float kLowestThresholdDb = -48.0f;
constexpr float kRatioPerWheelPoint = 0.001f;
constexpr float kReductionDepth = 0.55f;  // of the height, at full scale

constexpr std::array kScaleLevels{-48, -36, -24, -18, -12, -6, 0};
constexpr ImU32 kScaleLine = rgb(26, 30, 38);
constexpr float kScaleLabelSize = 9.0f;
constexpr float kScaleLabelInset = 4.0f;
constexpr float kScaleLabelPatch = 2.0f;  // of fill left of a label
constexpr ImU32 kDivider = rgb(48, 54, 66);
constexpr float kDividerWidth = 1.5f;
constexpr ImU32 kThresholdMark = rgb(245, 185, 65, 70);
// Painted over the marks while the pointer is over the threshold drag.
constexpr ImU32 kThresholdMarkHighlight = rgb(245, 185, 65, 110);
constexpr float kThresholdHandleRadius = 3.0f;
constexpr ImU32 kCurveColour = rgb(225, 230, 240);
constexpr float kCurveWidth = 2.0f;
constexpr float kOperatingPointRadius = 4.5f;
constexpr ImU32 kLevelTraceColour = rgb(180, 188, 205, 130);
constexpr float kLevelTraceWidth = 1.2f;
constexpr float kReductionTraceWidth = 2.0f;
constexpr float kFocusOutlineInset = 6.0f;  // the toolkit's outline lies 3 points outside what it is given

float y_of_fraction(const GrGeometry& g, float fraction) { return g.y2 - fraction * g.height; }
float x_of_fraction(const GrGeometry& g, float fraction) { return g.x0 + fraction * g.curve_width; }
float history_x(const GrGeometry& g, size_t j) {
    return g.xd + float(j) / float(kHistoryLength - 1) * (g.x1 - g.xd);
}
float clamp_level(float db) { return std::clamp(db, kFloorDb, 0.0f); }

CurveSettings curve_settings(const CompParams& params) {
    return {params.thresh.plain(), params.ratio.plain(), params.knee.plain(), params.range.plain()};
}

float scale_y(const GrGeometry& g, int level) { return g.y2 - (float(level) - kFloorDb) / kSpanDb * g.height; }

void draw_scale_lines(ImDrawList& draw, const GrGeometry& g) {
    for (int level : kScaleLevels) draw.AddLine({g.x0, scale_y(g, level)}, {g.x1, scale_y(g, level)}, kScaleLine, 1.0f);
}

// After the traces, each on a patch of the graph's fill, so that a trace
// passes under a label rather than through it; the "0" on the top edge is
// kept whole below it.
void draw_scale_labels(ImDrawList& draw, const GrGeometry& g) {
    ImFont* font = fw::gui::font(fw::gui::FontFace::Mono, kScaleLabelSize);
    for (int level : kScaleLevels) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", level);
        const ImVec2 extent = font->CalcTextSizeA(kScaleLabelSize, FLT_MAX, 0.0f, text);
        const float top = std::clamp(scale_y(g, level) - extent.y * 0.5f, g.y0, g.y2 - extent.y);
        const ImVec2 at{g.x1 - kScaleLabelInset - extent.x, top};
        draw.AddRectFilled({at.x - kScaleLabelPatch, top}, {g.x1, top + extent.y}, kGraphFill);
        draw.AddText(font, kScaleLabelSize, at, kScaleLabel, text);
    }
}

void draw_threshold_marks(ImDrawList& draw, const GrGeometry& g, float thresh_db, bool highlighted) {
    const float m = level_fraction(thresh_db);
    const float x = x_of_fraction(g, m);
    const float y = y_of_fraction(g, m);
    draw.AddLine({x, g.y0}, {x, g.y2}, kThresholdMark, 1.0f);
    draw.AddLine({g.x0, y}, {g.xd, y}, kThresholdMark, 1.0f);
    if (!highlighted) return;
    draw.AddLine({x, g.y0}, {x, g.y2}, kThresholdMarkHighlight, 1.0f);
    draw.AddLine({g.x0, y}, {g.xd, y}, kThresholdMarkHighlight, 1.0f);
    draw.AddCircleFilled({x, y}, kThresholdHandleRadius, kThresholdMarkHighlight);
}

// The threshold drag is one gesture from the pointer's first decided movement
// to its release; the toolkit keeps whether it is open under the region's id.
void handle_threshold_drag(const GrGeometry& g, fw::FloatParam& thresh, fw::ParamSetter& setter) {
    const ImGuiID region = ImGui::GetItemID();
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    bool open = storage.GetBool(region, false);
    const bool active = ImGui::IsItemActive();
    if (active && !open && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        setter.begin_edit(thresh);
        open = true;
    }
    if (active && open && ImGui::IsMousePosValid())
        setter.set_normalized(thresh, thresh.to_normalized(threshold_at_pointer(g, ImGui::GetIO().MousePos.x)));
    if (!active && open) {
        setter.end_edit(thresh);
        open = false;
    }
    storage.SetBool(region, open);
}

void handle_ratio_wheel(fw::FloatParam& ratio, fw::ParamSetter& setter) {
    if (!ImGui::IsItemHovered()) return;
    const float wheel = wheel_points(ImGui::GetIO());
    if (std::fabs(wheel) > kWheelDeadZone) setter.set_once(ratio, ratio_after_wheel(ratio.normalized(), wheel));
}

// Returns whether the pointer is over the region or dragging it. From the
// keyboard the region is the threshold's: the arrows nudge it.
bool handle_curve_gestures(const GrGeometry& g, CompParams& params, fw::ParamSetter& setter) {
    ImGui::SetCursorScreenPos({g.x0, g.y0});
    ImGui::InvisibleButton("##curve_region", {std::max(g.curve_width, 1.0f), std::max(g.height, 1.0f)});
    focusable_value(ImGui::GetItemID(), params.thresh);
    // The outline, which the toolkit draws around an item, inside the region
    // here: the region's edges are the area's.
    ImRect outline(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    outline.Expand(-kFocusOutlineInset);
    ImGui::RenderNavHighlight(outline, ImGui::GetItemID(), ImGuiNavHighlightFlags_TypeDefault | ImGuiNavHighlightFlags_NoRounding);
    handle_threshold_drag(g, params.thresh, setter);
    handle_ratio_wheel(params.ratio, setter);
    // The drag follows the pointer across, whatever its height.
    const bool engaged = ImGui::IsItemHovered() || ImGui::IsItemActive();
    if (engaged) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    return engaged;
}

}  // namespace

GrGeometry gr_geometry(ImVec2 min, ImVec2 max) {
    GrGeometry g{};
    g.x0 = min.x;
    g.y0 = min.y;
    g.x2 = max.x;
    g.y2 = max.y;
    g.x1 = std::max(max.x - kMeterStripWidth, min.x + kMinGraphWidth);
    g.xd = g.x0 + kDividerAt * (g.x1 - g.x0);
    g.curve_width = g.xd - g.x0;
    g.height = g.y2 - g.y0;
    return g;
}

float level_fraction(float level_db) {
    if (std::isnan(level_db)) return 0.0f;
    return std::clamp((level_db - kFloorDb) / kSpanDb, 0.0f, 1.0f);
}

float static_gain(float input_db, const CurveSettings& curve) {
    const float half_knee = std::max(curve.knee_db, 0.0f) * 0.5f;
    return kernel::static_gain(input_db - curve.thresh_db, kernel::ratio_slope(curve.ratio), half_knee,
                               curve.knee_db);
}

CurvePoints transfer_curve(const GrGeometry& g, const CurveSettings& curve) {
    CurvePoints points;
    for (int k = 0; k < kCurvePoints; ++k) {
        const float in = float(k) / float(kCurvePoints - 1) * kSpanDb + kFloorDb;
        float gain = static_gain(in, curve);
        if (!std::isnan(curve.range_db)) gain = std::max(gain, -curve.range_db);
        points[k] = {x_of_fraction(g, level_fraction(in)), y_of_fraction(g, level_fraction(clamp_level(in + gain)))};
    }
    return points;
}

ImVec2 operating_point(const GrGeometry& g, const CurveSettings& curve, float input_db) {
    const float out = clamp_level(input_db + static_gain(input_db, curve));
    return {x_of_fraction(g, level_fraction(input_db)), y_of_fraction(g, level_fraction(out))};
}

TracePoints level_trace(const GrGeometry& g, const HistoryRow& levels_db) {
    TracePoints points;
    for (size_t j = 0; j < kHistoryLength; ++j)
        points[j] = {history_x(g, j), y_of_fraction(g, level_fraction(levels_db[j]))};
    return points;
}

TracePoints reduction_trace(const GrGeometry& g, const HistoryRow& reductions_db) {
    TracePoints points;
    for (size_t j = 0; j < kHistoryLength; ++j) {
        const float depth = reductions_db[j] / kReductionFullScaleDb;
        const float fraction = std::isnan(depth) ? 0.0f : std::clamp(depth, 0.0f, 1.0f);
        points[j] = {history_x(g, j), g.y0 + fraction * kReductionDepth * g.height};
    }
    return points;
}

float threshold_at_pointer(const GrGeometry& g, float pointer_x) {
    const float p = std::clamp((pointer_x - g.x0) / g.curve_width, 0.0f, 1.0f);
    return std::clamp(p * kSpanDb + kFloorDb, kLowestThresholdDb, 0.0f);
}

float ratio_after_wheel(float normalized, float wheel) {
    return std::clamp(normalized + kRatioPerWheelPoint * wheel, 0.0f, 1.0f);
}

void draw_central(const FrameReadings& readings, CompParams& params, fw::ParamSetter& setter) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 max{min.x + avail.x, min.y + avail.y};
    const GrGeometry g = gr_geometry(min, max);
    const MeterReadings& meters = readings.meters;

    ImGui::PushClipRect(min, max, true);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.AddRectFilled({g.x0, g.y0}, {g.x1, g.y2}, kGraphFill);
    draw_meter_strip(draw, {g.x1, g.y0}, {g.x2, g.y2}, meters.input_db, meters.gr_db, meters.output_db);
    draw_scale_lines(draw, g);
    draw.AddLine({g.xd, g.y0}, {g.xd, g.y2}, kDivider, kDividerWidth);
    const bool engaged = handle_curve_gestures(g, params, setter);

    const CurveSettings curve = curve_settings(params);
    draw_threshold_marks(draw, g, curve.thresh_db, engaged);
    const CurvePoints curve_points = transfer_curve(g, curve);
    draw.AddPolyline(curve_points.data(), kCurvePoints, kCurveColour, ImDrawFlags_None, kCurveWidth);
    draw.AddCircleFilled(operating_point(g, curve, meters.input_db), kOperatingPointRadius, kAccentAmber);
    const TracePoints levels = level_trace(g, readings.history[1]);
    draw.AddPolyline(levels.data(), int(levels.size()), kLevelTraceColour, ImDrawFlags_None, kLevelTraceWidth);
    const TracePoints reductions = reduction_trace(g, readings.history[2]);
    draw.AddPolyline(reductions.data(), int(reductions.size()), kAlertRed, ImDrawFlags_None, kReductionTraceWidth);
    draw_scale_labels(draw, g);
    ImGui::PopClipRect();

    show_control_card(params, setter);
}

}  // namespace veltrano::editor
