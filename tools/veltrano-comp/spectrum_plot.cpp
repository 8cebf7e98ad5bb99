/*
 * Turns a measured spectrum and the lines found in it into an RGB picture. draw_spectrum_plot
 * takes the right edge of the frequency axis from the spectrum's Nyquist, then paints one canvas
 * from back to front: panel, grids, curve, markers, legend. The bins are first reduced to one dB
 * level per panel column, and curve and markers both read that array, so a marker sits on the
 * drawn curve.
 */
#include "spectrum_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "plot_colours.h"

namespace veltrano::tool {
namespace {

using G = SpectrumGeometry;
using namespace plot_colours;

const Rgb kSpectrum = kAmber;
const Rgb kHarmonic = kLight;
const Rgb kOther = kRed;
constexpr float kAreaOpacity = 0.25f;  // below the spectrum
constexpr float kMinorGridOpacity = 0.45f;
constexpr float kGridStepDb = 20.0f;
constexpr int kMarker = 3;  // pixels either side of a marked line's centre

std::string hz_label(double hz) {
    char text[16];
    if (hz >= 1000)
        std::snprintf(text, sizeof text, "%gk", hz / 1000);
    else
        std::snprintf(text, sizeof text, "%g", hz);
    return text;
}

// Lines at 1 to 9 times each power of ten; labels at 1, 2 and 5 times.
void draw_frequency_grid(Canvas& canvas, const G& g) {
    // Starts below the axis, so the 10 Hz line is skipped; with a 24 kHz right edge the last
    // decade yields only 10k and 20k.
    for (double decade = 10; decade <= g.highest_hz; decade *= 10)
        for (int m = 1; m <= 9; ++m) {
            const double hz = m * decade;
            if (hz < G::kLowestHz || hz > g.highest_hz) continue;
            const int x = g.column_of(hz);
            const bool major = m == 1 || m == 2 || m == 5;
            canvas.fill(x, G::kTop, x + 1, G::kBottom, kGrid, major ? 1.0f : kMinorGridOpacity);
            if (!major) continue;
            const std::string label = hz_label(hz);
            const int width = Canvas::text_width(label);
            canvas.text(std::clamp(x - width / 2, 0, int(G::kWidth) - width), G::kBottom + 8, label, kLabel);
        }
}

void draw_level_grid(Canvas& canvas) {
    // Steps of 20 are exact in float, so the loop reaches -160 itself and draws the floor row too.
    for (float db = 0; db >= G::kFloorDb; db -= kGridStepDb) {
        char label[16];
        std::snprintf(label, sizeof label, "%.0f", double(db));
        draw_grid_row(canvas, G::kLeft, G::kRight, G::row_of(db), label, db == 0 ? kZeroLine : kGrid, kLabel);
    }
}

// The floor stands in for the logarithm of zero: minus infinity times a weight of 0 would make
// column_levels' interpolation NaN.
double power_db(double power) { return power > 0 ? 10.0 * std::log10(power) : double(G::kFloorDb); }

// Each column's level: its strongest bin (a column holds the frequencies
// column_of rounds to it), or (where columns are narrower than bins, at the
// low end) the level between the bins either side of its centre.
std::vector<double> column_levels(const Spectrum& s, const G& g) {
    std::vector<double> levels(size_t(G::columns()), G::kFloorDb);
    const long last = long(s.power.size()) - 1;
    for (int c = 0; c < G::columns(); ++c) {
        // Both edges round up, so neighbouring columns share a boundary and no bin between them is
        // skipped or counted twice. At 48 kHz with a 16384-point FFT, column 0 spans bins 6.80 to
        // 6.85: both ends become 7, and the empty range falls through to the interpolation.
        const long first_bin = long(std::ceil(g.hz_at(c - 0.5) / s.bin_hz()));
        const long end_bin = std::min(long(std::ceil(g.hz_at(c + 0.5) / s.bin_hz())), last + 1);
        double& level = levels[size_t(c)];
        if (first_bin < end_bin) {
            double strongest = 0;
            for (long b = first_bin; b < end_bin; ++b) strongest = std::max(strongest, s.power[size_t(b)]);
            level = power_db(strongest);
            continue;
        }
        const double bin = std::min(g.hz_at(c) / s.bin_hz(), double(last));
        // Stays one short of the last bin so that below + 1 is a valid index; at Nyquist t is then
        // 1, which picks the last bin.
        const long below = std::min(long(bin), last - 1);
        const double t = bin - double(below);
        level = (1 - t) * power_db(s.power[size_t(below)]) + t * power_db(s.power[size_t(below + 1)]);
    }
    return levels;
}

// A faint area below the spectrum and the line itself, joined column to
// column; nothing where it stays at the panel's floor.
void draw_spectrum(Canvas& canvas, const std::vector<double>& levels) {
    const int floor_row = G::row_of(G::kFloorDb);
    int previous = G::row_of(levels.front());
    for (int c = 0; c < G::columns(); ++c) {
        const int x = G::kLeft + c;
        const int row = G::row_of(levels[size_t(c)]);
        // Testing the previous row as well draws the column where the curve drops back to the
        // floor.
        if (row < floor_row || previous < floor_row) {
            canvas.fill(x, row, x + 1, G::kBottom, kSpectrum, kAreaOpacity);
            // Covers both rows inclusive, so a rise from row 300 to 280 fills 280 to 300 and steep
            // slopes have no gaps.
            canvas.fill(x, std::min(row, previous), x + 1, std::max(row, previous) + 1, kSpectrum);
        }
        previous = row;
    }
}

std::string line_label(const SpectralLine& line, const char* unit, double db) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f Hz, %.1f %s", line.hz, db, unit);
    return text;
}

// A square on the spectrum where the line is (a line's level sums its lobe:
// in noise that is above the spectrum's bins), and a label beside it (right
// of it where it fits) kept inside the panel.
void mark(Canvas& canvas, const G& g, const std::vector<double>& levels, const SpectralLine& line, Rgb colour,
          const std::string& label = "") {
    const int x = g.column_of(line.hz);
    const double level = levels[size_t(x - G::kLeft)];
    // column_of would clamp a line below 20 Hz onto the left edge, where it does not belong; at
    // the floor there is no curve to mark.
    if (line.hz < G::kLowestHz || !(level > G::kFloorDb)) return;
    const int y = G::row_of(level);
    canvas.fill(x - kMarker, y - kMarker, x + kMarker + 1, y + kMarker + 1, colour);
    if (label.empty()) return;
    const int width = Canvas::text_width(label);
    constexpr int kGap = kMarker + 6;
    const int left = x + kGap + width <= G::kRight - 4 ? x + kGap : x - kGap - width;
    const int top = std::clamp(y - Canvas::kTextHeight / 2, G::kTop + 4, G::kBottom - 4 - Canvas::kTextHeight);
    canvas.text(left, top, label, colour);
}

void mark_lines(Canvas& canvas, const G& g, const std::vector<double>& levels, const SpectralLines& lines) {
    if (!lines.fundamental) return;
    const SpectralLine& fundamental = *lines.fundamental;
    for (const SpectralLine& harmonic : lines.harmonics) mark(canvas, g, levels, harmonic, kHarmonic);
    mark(canvas, g, levels, fundamental, kHarmonic, line_label(fundamental, "dBFS", fundamental.dbfs));
    // Labelled relative to the fundamental: -96 dBFS against a fundamental at -6 dBFS reads -90.0
    // dB.
    if (lines.strongest_other)
        mark(canvas, g, levels, *lines.strongest_other, kOther,
             line_label(*lines.strongest_other, "dB", lines.strongest_other->dbfs - fundamental.dbfs));
}

}  // namespace

// Linear in dB over rows 44 to 539: -20 dB is 0.125 of 495, rounded to 62, so row 106. Minus
// infinity lands on the floor row.
int SpectrumGeometry::row_of(double db) {
    const double f = std::clamp(db / kFloorDb, 0.0, 1.0);
    return kTop + int(std::lround(f * double(kBottom - 1 - kTop)));
}

int SpectrumGeometry::column_of(double hz) const {
    const double f = std::log(std::max(hz, kLowestHz) / kLowestHz) / std::log(highest_hz / kLowestHz);
    return kLeft + int(std::lround(std::clamp(f, 0.0, 1.0) * (columns() - 1)));
}

// Undoes column_of without rounding, but counts from the panel's edge: 0 here is kLeft there. It
// does not clamp, so column_levels can ask half a column beyond either end.
double SpectrumGeometry::hz_at(double column) const {
    return kLowestHz * std::pow(highest_hz / kLowestHz, column / (columns() - 1));
}

SpectrumPlot draw_spectrum_plot(const Spectrum& spectrum, const SpectralLines& lines, const std::string& title) {
    SpectrumPlot plot;
    plot.geometry.highest_hz = spectrum.nyquist_hz();
    const G& g = plot.geometry;

    Canvas canvas(G::kWidth, G::kHeight);
    canvas.fill(0, 0, int(G::kWidth), int(G::kHeight), kBackground);
    canvas.fill(G::kLeft, G::kTop, G::kRight, G::kBottom, kPanel);
    draw_frequency_grid(canvas, g);
    draw_level_grid(canvas);
    const std::vector<double> levels = column_levels(spectrum, g);
    draw_spectrum(canvas, levels);
    mark_lines(canvas, g, levels, lines);
    const LegendEntry legend[] = {{"Spectrum", kSpectrum}, {"Harmonics", kHarmonic}, {"Other", kOther}};
    draw_title_and_legend(canvas, G::kLeft, G::kRight, title, kLight, legend, kLabel);
    plot.image = canvas.take();
    return plot;
}

}  // namespace veltrano::tool
