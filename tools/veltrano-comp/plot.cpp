#include "plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "plot_colours.h"
#include "signal_stats.h"

namespace veltrano::tool {
namespace {

using G = PlotGeometry;

using namespace plot_colours;

const Rgb kInput = kLight;
const Rgb kOutput = kAmber;
const Rgb kReduction = kRed;
constexpr float kInputAreaOpacity = 0.22f;   // below the envelope
constexpr float kOutputAreaOpacity = 0.35f;
constexpr float kReductionAreaOpacity = 0.25f;  // between 0 dB and the envelope
constexpr float kReductionStepDb = 6.0f;
constexpr float kDeepestReductionDb = -48.0f;
constexpr int kMinTickSpacing = 90;  // pixels between time labels, at least

// One column's envelopes: the lowest and highest of its windows.
struct Span {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    void add(float v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return low > high; }
};

struct ColumnLevels {
    Span input, output, reduction;
};

// Frames past the file's end count as silence.
float window_peak(const AudioFile& audio, size_t start, size_t end) {
    float peak = 0.0f;
    for (const auto& channel : audio.channels)
        for (size_t i = start; i < std::min(end, channel.size()); ++i) peak = std::max(peak, std::abs(channel[i]));
    return peak;
}

// Levels are peaks of windows as long as the tool's report uses, started
// across the column (a window may reach past the column's end). The
// reduction is how far the output's window fell below the input's (a CLAP
// host cannot read the plug-in's own meter), measured only where the input
// is above the level panel's floor.
std::vector<ColumnLevels> measure_columns(const AudioFile& input, const AudioFile& output, int columns) {
    std::vector<ColumnLevels> levels(static_cast<size_t>(columns));
    const size_t frames = input.frames();
    if (frames == 0) return levels;
    const size_t window = std::max<size_t>(1, size_t(kPlotWindowSeconds * input.sample_rate));
    for (int c = 0; c < columns; ++c) {
        const size_t begin = frames * size_t(c) / size_t(columns);
        const size_t end = std::max(begin + 1, frames * size_t(c + 1) / size_t(columns));
        if (begin >= frames) continue;
        const size_t hop = std::min(window, end - begin);
        ColumnLevels& column = levels[size_t(c)];
        for (size_t start = begin; start < end; start += hop) {
            const size_t stop = std::min(start + window, frames);
            const float in_db = std::max(to_db(window_peak(input, start, stop)), G::kLevelFloorDb);
            const float out_db = std::max(to_db(window_peak(output, start, stop)), G::kLevelFloorDb);
            column.input.add(in_db);
            column.output.add(out_db);
            if (in_db > G::kLevelFloorDb) column.reduction.add(std::min(0.0f, out_db - in_db));
        }
    }
    return levels;
}

// The panel reaches a whole number of 6 dB steps below the deepest reduction.
float reduction_floor(const std::vector<ColumnLevels>& levels) {
    float deepest = 0.0f;
    for (const auto& column : levels)
        if (!column.reduction.empty()) deepest = std::min(deepest, column.reduction.low);
    const float floor = -kReductionStepDb * std::ceil(-deepest / kReductionStepDb + 0.01f);
    return std::clamp(std::min(floor, -2.0f * kReductionStepDb), kDeepestReductionDb, -2.0f * kReductionStepDb);
}

std::string db_text(float db) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f", double(db));
    return text;
}

// A horizontal grid line with its dB label left of the panels.
void grid_row(Canvas& canvas, int row, float db, Rgb line) {
    draw_grid_row(canvas, G::kLeft, G::kRight, row, db_text(db), line, kLabel);
}

// The time step that puts labels at least kMinTickSpacing pixels apart.
double time_step(double seconds) {
    constexpr double kSteps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
    const double pixels_per_second = G::columns() / std::max(seconds, 1e-9);
    for (const double step : kSteps)
        if (step * pixels_per_second >= kMinTickSpacing) return step;
    return kSteps[std::size(kSteps) - 1];
}

std::string seconds_text(double t, double step) {
    char text[32];
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
    std::snprintf(text, sizeof text, "%.*f s", decimals, t);
    return text;
}

void draw_time_axis(Canvas& canvas, double seconds) {
    if (seconds <= 0) return;
    const double step = time_step(seconds);
    for (int i = 0;; ++i) {
        const double t = i * step;
        if (t > seconds * (1 + 1e-9)) break;
        const int x = G::kLeft + int(std::lround(t / seconds * (G::columns() - 1)));
        canvas.fill(x, G::kLevelTop, x + 1, G::kLevelBottom, kGrid);
        canvas.fill(x, G::kReductionTop, x + 1, G::kReductionBottom, kGrid);
        const std::string label = seconds_text(t, step);
        const int width = Canvas::text_width(label);
        canvas.text(std::clamp(x - width / 2, 0, int(G::kWidth) - width), G::kReductionBottom + 8, label, kLabel);
    }
}

void draw_legend(Canvas& canvas) {
    const LegendEntry entries[] = {{"Input", kInput}, {"Output", kOutput}, {"Gain reduction", kReduction}};
    draw_title_and_legend(canvas, G::kLeft, G::kRight, "Input and output level (dBFS), gain reduction (dB)", kLight,
                          entries, kLabel);
}

// One column of a level: a faint area up to its highest window, the min/max
// envelope solid on top; nothing where it stays at the panel's floor.
void draw_level(Canvas& canvas, int x, const Span& level, Rgb colour, float area_opacity) {
    if (level.high <= G::kLevelFloorDb) return;
    canvas.fill(x, G::level_row(level.high), x + 1, G::kLevelBottom, colour, area_opacity);
    canvas.fill(x, G::level_row(level.high), x + 1, G::level_row(level.low) + 1, colour);
}

}  // namespace

int PlotGeometry::level_row(float db) {
    const float f = std::clamp(db / kLevelFloorDb, 0.0f, 1.0f);
    return kLevelTop + int(std::lround(f * float(kLevelBottom - 1 - kLevelTop)));
}

int PlotGeometry::reduction_row(float db) const {
    const float f = std::clamp(db / reduction_floor_db, 0.0f, 1.0f);
    return kReductionTop + int(std::lround(f * float(kReductionBottom - 1 - kReductionTop)));
}

RenderPlot draw_render_plot(const AudioFile& input, const AudioFile& output) {
    const std::vector<ColumnLevels> levels = measure_columns(input, output, G::columns());
    RenderPlot plot;
    plot.geometry.reduction_floor_db = reduction_floor(levels);
    const G& g = plot.geometry;

    Canvas canvas(G::kWidth, G::kHeight);
    canvas.fill(0, 0, int(G::kWidth), int(G::kHeight), kBackground);
    canvas.fill(G::kLeft, G::kLevelTop, G::kRight, G::kLevelBottom, kPanel);
    canvas.fill(G::kLeft, G::kReductionTop, G::kRight, G::kReductionBottom, kPanel);
    for (float db = 0; db >= G::kLevelFloorDb; db -= 12) grid_row(canvas, G::level_row(db), db, db == 0 ? kZeroLine : kGrid);
    const float reduction_step = g.reduction_floor_db >= -12 ? 3 : kReductionStepDb;
    for (float db = 0; db >= g.reduction_floor_db; db -= reduction_step)
        grid_row(canvas, g.reduction_row(db), db, db == 0 ? kZeroLine : kGrid);
    draw_time_axis(canvas, input.seconds());

    for (int c = 0; c < G::columns(); ++c) {
        const ColumnLevels& column = levels[size_t(c)];
        if (column.input.empty()) continue;
        const int x = G::kLeft + c;
        draw_level(canvas, x, column.input, kInput, kInputAreaOpacity);
        draw_level(canvas, x, column.output, kOutput, kOutputAreaOpacity);
        if (column.reduction.empty()) continue;
        canvas.fill(x, G::kReductionTop, x + 1, g.reduction_row(column.reduction.high), kReduction, kReductionAreaOpacity);
        canvas.fill(x, g.reduction_row(column.reduction.high), x + 1, g.reduction_row(column.reduction.low) + 1, kReduction);
    }
    draw_legend(canvas);
    plot.image = canvas.take();
    return plot;
}

}  // namespace veltrano::tool
