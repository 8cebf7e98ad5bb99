#pragma once
// A picture of a spectrum, to see harmonics and aliases at a glance: dBFS
// of a sine from 0 to -160 dB over a log-frequency axis from 20 Hz to
// Nyquist, the strongest bin of each column drawn (no line is lost between
// columns), the fundamental, its harmonics and the strongest other part
// marked; the look and size of the render plot.

#include <cstdint>
#include <string>

#include "canvas.h"
#include "spectrum.h"

namespace veltrano::tool {

struct SpectrumGeometry {
    static constexpr uint32_t kWidth = 1200;
    static constexpr uint32_t kHeight = 600;
    static constexpr int kLeft = 64;    // first column of the panel
    static constexpr int kRight = 1176; // one past the last
    static constexpr int kTop = 44, kBottom = 540;
    static constexpr float kFloorDb = -160.0f;  // the panel spans 0 dBFS to this
    static constexpr double kLowestHz = 20.0;

    double highest_hz = 24000.0;  // the right edge: Nyquist

    static int columns() { return kRight - kLeft; }
    // The row of a level, clamped into the panel.
    static int row_of(double db);
    // The column of a frequency, and the frequency at a (fractional) column.
    int column_of(double hz) const;
    double hz_at(double column) const;
};

struct SpectrumPlot {
    RgbImage image;
    SpectrumGeometry geometry;
};

// `title` names what was measured (channel, stretch).
SpectrumPlot draw_spectrum_plot(const Spectrum& spectrum, const SpectralLines& lines, const std::string& title);

}  // namespace veltrano::tool
