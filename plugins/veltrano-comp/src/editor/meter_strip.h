#pragma once
// The narrow column at the right of the central area: a numeric readout over
// three 40-segment bars for input level, gain reduction and output level. It
// only paints; it reacts to no input.

#include <imgui.h>

#include <array>
#include <string>

namespace veltrano::editor {

inline constexpr int kMeterSegments = 40;
// The reduction shown at full scale, on the meter and the display's trace.
inline constexpr float kReductionFullScaleDb = -24.0f;

struct MeterGeometry {
    std::array<float, 3> column_left;  // input, reduction, output
    float column_width;
    float bar_top;     // where the reduction bar starts, growing down
    float bar_bottom;  // where the level bars start, growing up
    float pitch;       // distance between segment starts
    float segment_height;
};

MeterGeometry meter_geometry(ImVec2 min, ImVec2 max);

// Lit segments: levels from -60 dB (none) to +3 dB (all), reduction from 0
// (none) to 24 dB (all). Not-a-number lights none.
int level_segments_lit(float level_db);
int reduction_segments_lit(float reduction_db);
ImU32 level_segment_colour(int segment, int lit);
ImU32 reduction_segment_colour(int segment, int lit);

// "input | reduction | output", the levels held at -60 and above.
std::string meter_readout(float input_db, float reduction_db, float output_db);

// The readout as painted: one line that fits `width`, its separators without
// their spaces where the spaced ones do not fit at 8 points, at the largest
// size up to 8 points at which it fits.
struct ReadoutLayout {
    std::string line;
    float size;  // points
};
ReadoutLayout fit_readout(const std::string& text, float width, ImFont* font);

void draw_meter_strip(ImDrawList& draw, ImVec2 min, ImVec2 max, float input_db, float reduction_db,
                      float output_db);

}  // namespace veltrano::editor
