#include "editor/meter_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/palette.h"
#include "gui/fonts.h"

namespace veltrano::editor {
namespace {

constexpr float kEdgeGap = 2.0f;   // points between columns and from the strip's edges
constexpr float kReadoutBand = 18.0f;
constexpr float kBottomGap = 4.0f;
constexpr float kMinBarHeight = 20.0f;
constexpr float kSegmentGap = 1.2f;
constexpr float kMinSegmentHeight = 1.0f;

constexpr float kLevelFloorDb = -60.0f;
constexpr float kLevelSpanDb = 63.0f;  // full scale at +3 dB

constexpr float kReadoutSize = 8.0f;
constexpr float kReadoutCentreBelowTop = 8.0f;

constexpr float kHotFraction = 0.92f;
constexpr float kWarmFraction = 0.72f;
constexpr ImU32 kLevelUnlit = rgb(24, 28, 34);
constexpr ImU32 kLevelWarm = kAccentAmber;
constexpr ImU32 kLevelNormal = rgb(101, 163, 13);
constexpr ImU32 kReductionUnlit = rgb(30, 20, 22);

int segments_for(float fraction) {
    if (!(fraction > 0.0f)) return 0;  // also not-a-number
    return int(std::floor(kMeterSegments * std::min(fraction, 1.0f) + 0.5f));
}

void draw_level_column(ImDrawList& draw, const MeterGeometry& g, float left, int lit) {
    for (int i = 0; i < kMeterSegments; ++i) {
        const float bottom = g.bar_bottom - float(i) * g.pitch;
        draw.AddRectFilled({left, bottom - g.segment_height}, {left + g.column_width, bottom},
                           level_segment_colour(i, lit));
    }
}

void draw_reduction_column(ImDrawList& draw, const MeterGeometry& g, float left, int lit) {
    for (int i = 0; i < kMeterSegments; ++i) {
        const float top = g.bar_top + float(i) * g.pitch;
        draw.AddRectFilled({left, top}, {left + g.column_width, top + g.segment_height},
                           reduction_segment_colour(i, lit));
    }
}

float width_at(ImFont* font, float size, const std::string& text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size()).x;
}

// Centred on the readout's centre point.
void draw_readout(ImDrawList& draw, ImVec2 min, ImVec2 max, const std::string& text) {
    ImFont* font = fw::gui::font(fw::gui::FontFace::Mono, kReadoutSize);
    const ReadoutLayout layout = fit_readout(text, max.x - min.x - 2.0f * kEdgeGap, font);
    const std::string& line = layout.line;
    const float x = (min.x + max.x - width_at(font, layout.size, line)) * 0.5f;
    const float y = min.y + kReadoutCentreBelowTop - layout.size * 0.5f;
    draw.AddText(font, layout.size, {x, y}, kLightLabel, line.c_str(), line.c_str() + line.size());
}

std::string without_separator_spaces(std::string text) {
    for (size_t at = text.find(" | "); at != std::string::npos; at = text.find(" | ", at))
        text.replace(at, 3, "|");
    return text;
}

}  // namespace

ReadoutLayout fit_readout(const std::string& text, float width, ImFont* font) {
    if (width_at(font, kReadoutSize, text) <= width) return {text, kReadoutSize};
    std::string line = without_separator_spaces(text);
    const float at_full = width_at(font, kReadoutSize, line);
    return {std::move(line), at_full > width ? kReadoutSize * width / at_full : kReadoutSize};
}

MeterGeometry meter_geometry(ImVec2 min, ImVec2 max) {
    MeterGeometry g{};
    g.column_width = (max.x - min.x - 4.0f * kEdgeGap) / 3.0f;
    for (int c = 0; c < 3; ++c) g.column_left[c] = min.x + kEdgeGap * float(c + 1) + g.column_width * float(c);
    g.bar_top = min.y + kReadoutBand;
    g.bar_bottom = max.y - kBottomGap;
    const float bar_height = std::max(max.y - min.y - kReadoutBand - kBottomGap, kMinBarHeight);
    g.pitch = bar_height / kMeterSegments;
    g.segment_height = std::max(g.pitch - kSegmentGap, kMinSegmentHeight);
    return g;
}

int level_segments_lit(float level_db) { return segments_for((level_db - kLevelFloorDb) / kLevelSpanDb); }

int reduction_segments_lit(float reduction_db) { return segments_for(reduction_db / kReductionFullScaleDb); }

ImU32 level_segment_colour(int segment, int lit) {
    if (segment >= lit) return kLevelUnlit;
    const float q = float(segment) / kMeterSegments;
    if (q > kHotFraction) return kAlertRed;
    if (q > kWarmFraction) return kLevelWarm;
    return kLevelNormal;
}

ImU32 reduction_segment_colour(int segment, int lit) { return segment < lit ? kAlertRed : kReductionUnlit; }

std::string meter_readout(float input_db, float reduction_db, float output_db) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f | %.1f | %.0f", double(std::max(input_db, kLevelFloorDb)),
                  double(reduction_db), double(std::max(output_db, kLevelFloorDb)));
    return text;
}

void draw_meter_strip(ImDrawList& draw, ImVec2 min, ImVec2 max, float input_db, float reduction_db,
                      float output_db) {
    draw.AddRectFilled(min, max, kCentralFill);
    draw_readout(draw, min, max, meter_readout(input_db, reduction_db, output_db));
    const MeterGeometry g = meter_geometry(min, max);
    draw_level_column(draw, g, g.column_left[0], level_segments_lit(input_db));
    draw_level_column(draw, g, g.column_left[2], level_segments_lit(output_db));
    draw_reduction_column(draw, g, g.column_left[1], reduction_segments_lit(reduction_db));
}

}  // namespace veltrano::editor
