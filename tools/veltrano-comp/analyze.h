#pragma once
// The `analyze` command: the spectrum of a file (a steady stretch of a
// render, typically) as a report and, with --plot, a picture.

#include <iosfwd>
#include <string>
#include <vector>

#include "args.h"
#include "audio_file.h"
#include "spectrum.h"

namespace veltrano::tool {

// The samples measured and where they come from, for the report and the plot.
struct AnalyzedStretch {
    std::vector<float> samples;
    uint32_t sample_rate = 0;
    double from_seconds = 0.0;
    double to_seconds = 0.0;
    std::string channel;  // "L", "R", "mid" or "mono"
};

// Throws ToolError when `frames` are too few for a spectrum.
void check_spectrum_length(size_t frames, uint32_t sample_rate);

// Throws ToolError for a stretch outside the file, too short to measure or
// holding NaN or infinite samples, and for a channel the file lacks.
AnalyzedStretch select_stretch(const AudioFile& audio, const AnalyzeOptions& options);

struct StretchSpectrum {
    Spectrum spectrum;
    SpectralLines lines;
};
StretchSpectrum analyze_stretch(const AnalyzedStretch& stretch);

// The plot of it, as PNG bytes.
std::string spectrum_png(const AnalyzedStretch& stretch, const StretchSpectrum& analysis);

// The FFT used, the strongest line, its harmonics and the strongest other part.
void print_spectrum_report(std::ostream& out, const StretchSpectrum& analysis);

void run_analyze_command(const AnalyzeOptions& options, std::ostream& out);

}  // namespace veltrano::tool
