#pragma once
// A picture of a render, for those who would rather look than read: input
// level, output level and gain reduction over the file's whole length, one
// column per time slice, each column the min/max envelope of the levels
// measured in short windows started inside its slice; a dB grid, a time axis in
// seconds, the editor's colours.

#include <cstdint>
#include <string>
#include <vector>

#include "audio_file.h"
#include "canvas.h"
#include "signal_stats.h"

namespace veltrano::tool {

// Where the plot draws what: pixel rows and columns of its two panels.
struct PlotGeometry {
    static constexpr uint32_t kWidth = 1200;
    static constexpr uint32_t kHeight = 600;
    static constexpr int kLeft = 64;    // first column of the panels
    static constexpr int kRight = 1176; // one past the last
    static constexpr int kLevelTop = 44, kLevelBottom = 364;
    static constexpr int kReductionTop = 400, kReductionBottom = 540;
    static constexpr float kLevelFloorDb = -60.0f;  // the level panel spans 0 to this

    float reduction_floor_db = -12.0f;  // the reduction panel spans 0 to this (deeper files, deeper panel)

    static int columns() { return kRight - kLeft; }
    // The row of a level (dBFS) and of a gain reduction (dB, 0 or below),
    // clamped into their panels.
    static int level_row(float db);
    int reduction_row(float db) const;
};

// The length of the windows a column's envelope is made of: as long as the
// report's, long enough for a bass note's whole cycle.
inline constexpr double kPlotWindowSeconds = kLevelChangeWindowSeconds;

struct RenderPlot {
    RgbImage image;
    PlotGeometry geometry;
};

// `output` is the render of `input`, at the same rate; the input's length
// sets the time axis.
RenderPlot draw_render_plot(const AudioFile& input, const AudioFile& output);

}  // namespace veltrano::tool
