#pragma once
// The central area: a graph of the static transfer curve with the threshold
// and the operating point, a scrolling history of output level and gain
// reduction, the meter strip down its right side, and the floating control
// card. Dragging across the curve region sets the threshold; the wheel over it
// changes the ratio.

#include <imgui.h>

#include <array>

#include "history.h"

namespace veltrano::editor {

inline constexpr int kCurvePoints = 81;
inline constexpr float kMeterStripWidth = 56.0f;

struct GrGeometry {
    float x0, y0;  // top left of the area
    float x1;      // graph's right edge, the meter strip's left
    float x2, y2;  // bottom right of the area
    float xd;      // divider between curve region and history region
    float curve_width;
    float height;
};

GrGeometry gr_geometry(ImVec2 min, ImVec2 max);

// Fraction of the height (or of the curve region's width) at which a level
// lies: 0 at -60 dB and below, 1 at 0 dB and above, 0 for not-a-number.
float level_fraction(float level_db);

struct CurveSettings {
    float thresh_db;
    float ratio;
    float knee_db;
    float range_db;
};

// The gain computer's static gain change in dB (zero or negative).
float static_gain(float input_db, const CurveSettings& curve);

using CurvePoints = std::array<ImVec2, kCurvePoints>;
using TracePoints = std::array<ImVec2, kHistoryLength>;
using HistoryRow = std::array<float, kHistoryLength>;

CurvePoints transfer_curve(const GrGeometry& g, const CurveSettings& curve);
// Where the current input reading sits on the curve, without the range limit.
ImVec2 operating_point(const GrGeometry& g, const CurveSettings& curve, float input_db);
TracePoints level_trace(const GrGeometry& g, const HistoryRow& levels_db);
TracePoints reduction_trace(const GrGeometry& g, const HistoryRow& reductions_db);

// Threshold in dB that a pointer at `pointer_x` over the curve region selects.
float threshold_at_pointer(const GrGeometry& g, float pointer_x);
// Normalized ratio after `wheel` points of scrolling (positive upwards).
float ratio_after_wheel(float normalized, float wheel);

}  // namespace veltrano::editor
