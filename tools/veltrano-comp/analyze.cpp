/*
 * Measures the spectrum of a stretch of a mono or stereo file and reports its fundamental,
 * harmonics and strongest other component, as text and optionally as a PNG plot. The command first
 * checks the output path, then cuts the samples out of the audio, measures them and writes the
 * plot, and prints the report last. The stretch carries the samples with their actual times and
 * channel name, while the analysis pairs a spectrum with the lines found in it; plot and report
 * both draw on these. Unusable input or options end in an exception rather than a partial report.
 */
#include "analyze.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "output_file.h"
#include "spectrum_plot.h"
#include "tool_error.h"
#include "wav_io.h"

namespace veltrano::tool {
namespace {

constexpr std::string_view kPlotRole = "plot";
constexpr size_t kListedHarmonics = 9;  // H2 to H10; the rest in one line

// Formats with a fixed number of decimals, and spells infinities out because a level in dB is
// minus infinity at zero amplitude.
std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return value < 0 ? "-inf" : "inf";
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

std::string seconds_text(double seconds) { return fixed(seconds, 2) + " s"; }

// The samples of one channel, or of the mid of two.
std::vector<float> channel_samples(const AudioFile& audio, AnalyzedChannel channel, const std::string& path) {
    // Checked before any indexing, so the code below can rely on one or two channels.
    if (audio.channel_count() == 0 || audio.channel_count() > 2)
        throw ToolError("'" + path + "' must be mono or stereo, it has " + std::to_string(audio.channel_count()) + " channels");
    if (audio.channel_count() == 1) {
        // Left and mid both fall through to the single channel; only an explicit right is refused,
        // as there is nothing it could mean.
        if (channel == AnalyzedChannel::Right)
            throw ToolError("'" + path + "' is mono: it has no right channel (--channel L or mid measures its one channel)");
        return audio.channels[0];
    }
    if (channel == AnalyzedChannel::Left) return audio.channels[0];
    if (channel == AnalyzedChannel::Right) return audio.channels[1];
    std::vector<float> mid(audio.frames());
    // Averaging keeps the level of a signal common to both channels: 0.5 and 0.3 give 0.4. Equal
    // signals of opposite polarity cancel to silence.
    for (size_t i = 0; i < mid.size(); ++i) mid[i] = 0.5f * (audio.channels[0][i] + audio.channels[1][i]);
    return mid;
}

// Does not validate the channel count: `select_stretch` calls it before `channel_samples`, which
// is what rejects files with no channels or more than two.
std::string channel_name(const AudioFile& audio, AnalyzedChannel channel) {
    if (audio.channel_count() == 1) return "mono";
    return channel == AnalyzedChannel::Left ? "L" : channel == AnalyzedChannel::Right ? "R" : "mid";
}

// The frame at a time, or one past the file's end for any time beyond it.
size_t frame_at(double seconds, const AudioFile& audio) {
    // Clamping before rounding keeps huge times within the range of the integer conversion. In a
    // file of 96000 frames at 48000 Hz, 1.5 s is frame 72000, while 10 s becomes 96001 instead of
    // 480000, which callers still recognise as past the end.
    return size_t(std::llround(std::min(seconds * audio.sample_rate, double(audio.frames() + 1))));
}

// Levels in dB subtract to give a ratio: a line at -26.0 dBFS against a fundamental at -6.0 dBFS
// reads "-20.0 dB".
std::string relative_text(const SpectralLine& line, const SpectralLine& fundamental) {
    return fixed(line.dbfs - fundamental.dbfs, 1) + " dB";
}

void print_line(std::ostream& out, const std::string& label, const SpectralLine& line, const SpectralLine& fundamental) {
    // `std::left` persists on the stream, unlike `setw`, so it is switched back to `std::right`
    // for the number columns.
    out << "    " << std::left << std::setw(6) << label << std::right << std::setw(10) << fixed(line.hz, 1) << " Hz  "
        << std::setw(9) << relative_text(line, fundamental) << "  (" << fixed(line.dbfs, 1) << " dBFS)\n";
}

// The harmonics list starts at the second.
std::string harmonic_name(size_t index) {
    std::string name = "H";
    return name += std::to_string(index + 2);
}

// Dereferences the fundamental, so the caller must have made sure that one was found.
void print_harmonics(std::ostream& out, const SpectralLines& lines) {
    const SpectralLine& fundamental = *lines.fundamental;
    if (lines.harmonics.empty()) {
        out << "  Harmonics:     none below Nyquist\n";
        return;
    }
    out << "  Harmonics:     relative to the fundamental\n";
    const size_t listed = std::min(kListedHarmonics, lines.harmonics.size());
    for (size_t h = 0; h < listed; ++h) print_line(out, harmonic_name(h), lines.harmonics[h], fundamental);
    if (listed == lines.harmonics.size()) return;
    // The rest is not empty here, as the equal case has returned. With 20 harmonics, H2 to H10 are
    // listed and the search covers H11 to H21.
    const auto strongest = std::max_element(lines.harmonics.begin() + std::ptrdiff_t(listed), lines.harmonics.end(),
                                            [](const auto& a, const auto& b) { return a.dbfs < b.dbfs; });
    // The position is counted from the start of the whole list, not of the rest, because
    // `harmonic_name` expects an index where 0 is H2.
    out << "    " << harmonic_name(listed) << " to " << harmonic_name(lines.harmonics.size() - 1) << ": the strongest, "
        << harmonic_name(size_t(strongest - lines.harmonics.begin())) << ", at " << fixed(strongest->hz, 1) << " Hz, "
        << relative_text(*strongest, fundamental) << "\n";
}

}  // namespace

// The sample rate serves only to express the minimum in milliseconds; the limit itself is in
// frames.
void check_spectrum_length(size_t frames, uint32_t sample_rate) {
    if (frames >= kMinSpectrumFrames) return;
    throw ToolError("a spectrum needs " + std::to_string(kMinSpectrumFrames) + " frames at least (" +
                    fixed(1000.0 * kMinSpectrumFrames / sample_rate, 0) + " ms at " + std::to_string(sample_rate) +
                    " Hz); the stretch measured holds " + std::to_string(frames));
}

// Turns the requested times into a half-open range of frames, `end` excluded, and copies that
// range of the chosen channel. Range and length are checked before any samples are copied.
AnalyzedStretch select_stretch(const AudioFile& audio, const AnalyzeOptions& options) {
    const std::string& path = options.input;
    AnalyzedStretch stretch;
    stretch.sample_rate = audio.sample_rate;
    stretch.channel = channel_name(audio, options.channel);
    const std::string length = "'" + path + "' is " + seconds_text(audio.seconds()) + " long";
    const size_t begin = frame_at(options.from_seconds.value_or(0.0), audio);
    const size_t end = options.to_seconds ? frame_at(*options.to_seconds, audio) : audio.frames();
    // A start exactly at the file's end is refused because nothing follows it, whereas an end
    // exactly there is allowed. Without --from, an empty file gets past this and is caught by the
    // length check.
    if (options.from_seconds && begin >= audio.frames())
        throw ToolError("--from " + seconds_text(*options.from_seconds) + " is past the end: " + length);
    if (end > audio.frames()) throw ToolError("--to " + seconds_text(*options.to_seconds) + " is past the end: " + length);
    check_spectrum_length(end - begin, audio.sample_rate);
    const std::vector<float> all = channel_samples(audio, options.channel, path);
    stretch.samples.assign(all.begin() + std::ptrdiff_t(begin), all.begin() + std::ptrdiff_t(end));
    // Only the measured samples count, so a NaN elsewhere in the file does no harm. Inside the
    // stretch a single one would spread through the transform to every bin.
    const auto non_finite = std::ranges::count_if(stretch.samples, [](float x) { return !std::isfinite(x); });
    if (non_finite > 0)
        throw ToolError("'" + path + "' holds " + std::to_string(non_finite) +
                        " NaN or infinite samples where it is measured; they have no spectrum");
    // Recomputed from the frames, so the report and the plot title show what was really measured
    // after rounding, not the times as requested.
    stretch.from_seconds = double(begin) / audio.sample_rate;
    stretch.to_seconds = double(end) / audio.sample_rate;
    return stretch;
}

// A low fundamental is measured again with bins fine enough for its
// harmonics, as far as the stretch allows.
StretchSpectrum analyze_stretch(const AnalyzedStretch& stretch) {
    StretchSpectrum analysis{measure_spectrum(stretch.samples, stretch.sample_rate), {}};
    analysis.lines = find_lines(analysis.spectrum);
    const auto& fundamental = analysis.lines.fundamental;
    // The first measurement stands if nothing was found or if its bins already keep the harmonics
    // apart.
    if (!fundamental || resolves_harmonics(analysis.spectrum, fundamental->hz)) return analysis;
    // `fundamental` refers into `analysis.lines`, so its frequency has to be read here, before the
    // lines are replaced below.
    analysis.spectrum = measure_spectrum(stretch.samples, stretch.sample_rate,
                                         fft_size_resolving(fundamental->hz, stretch.sample_rate));
    // The old lines came from the coarser spectrum, so they are searched for again to keep the
    // pair consistent.
    analysis.lines = find_lines(analysis.spectrum);
    return analysis;
}

// Returns the encoded bytes without touching the disk; the command hands them to the output
// writer.
std::string spectrum_png(const AnalyzedStretch& stretch, const StretchSpectrum& analysis) {
    const std::string title = "Spectrum (dBFS of a sine, Hz): " + stretch.channel + ", " +
                              seconds_text(stretch.from_seconds) + " to " + seconds_text(stretch.to_seconds);
    const RgbImage image = draw_spectrum_plot(analysis.spectrum, analysis.lines, title).image;
    return encode_png(image.width, image.height, image.rgb);
}

void print_spectrum_report(std::ostream& out, const StretchSpectrum& analysis) {
    const Spectrum& spectrum = analysis.spectrum;
    const SpectralLines& lines = analysis.lines;
    out << "  FFT:           " << spectrum.fft_size << " points (" << fixed(spectrum.bin_hz(), 2)
        << " Hz bins), 7-term Blackman-Harris window, " << spectrum.averaged << " averaged\n";
    // Everything below is stated relative to the fundamental, so the report ends here without one.
    if (!lines.fundamental) {
        out << "  Peak:          none (the stretch is silent)\n";
        return;
    }
    const SpectralLine& fundamental = *lines.fundamental;
    out << "  Peak:          " << fixed(fundamental.hz, 1) << " Hz at " << fixed(fundamental.dbfs, 1)
        << " dBFS, taken as the fundamental\n";
    print_harmonics(out, lines);
    // Still unresolved after the second measurement in `analyze_stretch` means that the stretch
    // itself is too short. The advice converts the needed size to time: 65536 points at 48000 Hz
    // would read 1.37 s.
    if (!resolves_harmonics(spectrum, fundamental.hz)) {
        const size_t needed = fft_size_resolving(fundamental.hz, spectrum.sample_rate);
        out << "  Note:          the harmonics of so low a fundamental blur into each other in a\n"
            << "                 stretch this short; " << fixed(double(needed) / spectrum.sample_rate, 2)
            << " s or more keeps them apart\n";
    }
    if (!lines.strongest_other) return;
    const SpectralLine& other = *lines.strongest_other;
    out << "  Other:         " << fixed(other.hz, 1) << " Hz at " << fixed(other.dbfs, 1) << " dBFS, "
        << relative_text(other, fundamental) << " relative to the fundamental\n"
        << "                 (the strongest part neither a harmonic nor near DC: an alias, a tone or noise)\n";
}

void run_analyze_command(const AnalyzeOptions& options, std::ostream& out) {
    std::vector<OutputFile> outputs;
    if (options.plot_file) {
        // Compared as files before anything is written, because the plot would otherwise replace
        // the audio it was made from.
        if (same_file(*options.plot_file, options.input))
            throw UsageError("the plot '" + *options.plot_file + "' is the same file as the input '" + options.input +
                             "'; the analysis would destroy it");
        // The bytes stay empty for now; the entry exists so that the path can be checked before
        // the analysis is done.
        outputs.push_back({kPlotRole, *options.plot_file, {}});
    }
    check_outputs(outputs);

    // The stretch holds its own copy of the samples, so it does not depend on the audio that was
    // read.
    const AnalyzedStretch stretch = select_stretch(read_audio(options.input), options);
    const StretchSpectrum analysis = analyze_stretch(stretch);
    if (options.plot_file) {
        // The list holds exactly one entry whenever a plot was requested, so `front` is valid
        // under this condition.
        outputs.front().bytes = spectrum_png(stretch, analysis);
        write_output_files(outputs);
    }

    // Printed after the plot has been written, so an exception on the way there leaves no report
    // claiming a plot.
    out << "Analysed " << options.input << ": " << stretch.channel << ", " << seconds_text(stretch.from_seconds)
        << " to " << seconds_text(stretch.to_seconds) << " at " << stretch.sample_rate << " Hz\n";
    if (options.plot_file) out << "  Plot:          " << *options.plot_file << "\n";
    print_spectrum_report(out, analysis);
}

}  // namespace veltrano::tool
