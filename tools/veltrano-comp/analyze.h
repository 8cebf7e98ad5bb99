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

// Throws ToolError for a stretch outside the file, too short to measure or
// holding NaN or infinite samples, and for a channel the file lacks.
AnalyzedStretch select_stretch(const AudioFile& audio, const AnalyzeOptions& options);

// The strongest line, its harmonics and the strongest other part.
void print_spectrum_report(std::ostream& out, const Spectrum& spectrum, const SpectralLines& lines);

void run_analyze_command(const AnalyzeOptions& options, std::ostream& out);

}  // namespace veltrano::tool
