#include "render.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <ostream>
#include <sstream>

#include "analyze.h"
#include "output_file.h"
#include "param_names.h"
#include "plot.h"
#include "presets.h"
#include "progress.h"
#include "signal_stats.h"
#include "tool_error.h"
#include "wav_io.h"

namespace veltrano::tool {
namespace {

constexpr uint32_t kSidechainChannels = 2;
constexpr std::string_view kSidechainSourceId = "sc_src";
constexpr std::string_view kExternalSource = "External";

// Planar buffers for one block, sized once before processing starts.
struct BlockBuffers {
    std::vector<std::vector<float>> main_in, main_out, sidechain;
    std::vector<const float*> main_in_ptrs, sidechain_ptrs;
    std::vector<float*> main_out_ptrs;

    BlockBuffers(uint32_t main_channels, uint32_t sidechain_channels, uint32_t frames)
        : main_in(main_channels, std::vector<float>(frames)),
          main_out(main_channels, std::vector<float>(frames)),
          sidechain(sidechain_channels, std::vector<float>(frames)) {
        for (auto& c : main_in) main_in_ptrs.push_back(c.data());
        for (auto& c : main_out) main_out_ptrs.push_back(c.data());
        for (auto& c : sidechain) sidechain_ptrs.push_back(c.data());
    }
};

// Copies frames [start, start + count) of `source` into `dest`; a source
// with one channel feeds every destination channel, and frames past the
// source's end are silence.
void fill_block(std::vector<std::vector<float>>& dest, const AudioFile& source, size_t start, uint32_t count) {
    for (size_t c = 0; c < dest.size(); ++c) {
        const auto& from = source.channels[std::min(c, source.channels.size() - 1)];
        for (uint32_t i = 0; i < count; ++i) dest[c][i] = start + i < from.size() ? from[start + i] : 0.0f;
    }
}


constexpr std::string_view kOutputRole = "output";
constexpr std::string_view kSavedStateRole = "saved state";
constexpr std::string_view kPlotRole = "plot";
constexpr std::string_view kSpectrumRole = "spectrum";

// The files a render writes, their bytes still to come.
std::vector<OutputFile> outputs_of(const RenderOptions& options) {
    std::vector<OutputFile> outputs = {{kOutputRole, options.output, {}}};
    if (options.save_state_file) outputs.push_back({kSavedStateRole, *options.save_state_file, {}});
    if (options.plot_file) outputs.push_back({kPlotRole, *options.plot_file, {}});
    if (options.spectrum_file) outputs.push_back({kSpectrumRole, *options.spectrum_file, {}});
    return outputs;
}

// Refuses, before any work, to write over a file the render reads, or one
// output over another.
void check_render_files(const RenderOptions& options) {
    std::vector<std::pair<std::string_view, const std::string*>> inputs = {{"input", &options.input}};
    if (options.sidechain_file) inputs.push_back({"sidechain", &*options.sidechain_file});
    if (options.state_file) inputs.push_back({"state", &*options.state_file});
    if (options.preset) inputs.push_back({"preset", &*options.preset});
    const std::vector<OutputFile> outputs = outputs_of(options);
    for (const OutputFile& output : outputs)
        for (const auto& [input_role, input] : inputs)
            if (same_file(output.path, *input))
                throw UsageError("the " + std::string(output.role) + " '" + output.path + "' is the same file as the " +
                                 std::string(input_role) + " '" + *input + "'; the render would destroy it");
    check_outputs(outputs);
}

// A file cut short claims more frames than it holds: rendering it would
// quietly leave out the rest.
AudioFile read_whole_input(const std::string& path, bool allow_truncated) {
    AudioFile audio = read_audio(path);
    const auto claimed = claimed_wav_frames(path);
    if (!claimed || *claimed <= audio.frames()) return audio;
    const std::string found = "'" + path + "' is cut short: its header claims " + std::to_string(*claimed) +
                              " frames, the file holds " + std::to_string(audio.frames());
    if (!allow_truncated) throw ToolError(found + " (--allow-truncated renders the frames there are)");
    std::cerr << "veltrano-comp: warning: " << found << "; rendering those\n";
    return audio;
}

void check_sidechain(const AudioFile& input, const AudioFile& sidechain) {
    if (sidechain.sample_rate != input.sample_rate)
        throw ToolError("the sidechain runs at " + std::to_string(sidechain.sample_rate) + " Hz, the input at " +
                        std::to_string(input.sample_rate) + " Hz");
    if (sidechain.channel_count() > kSidechainChannels)
        throw ToolError("the sidechain must be mono or stereo, it has " + std::to_string(sidechain.channel_count()) + " channels");
}

std::string format_db(float db) {
    if (!std::isfinite(db)) return "-inf";
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << db;
    return text.str();
}

// Levels leave NaN and infinite samples out; the report says how many there were.
void print_non_finite(std::ostream& out, std::string_view role, const Levels& levels) {
    if (levels.non_finite == 0) return;
    out << "  Non-finite:    " << levels.non_finite << " " << role << " samples are NaN or infinite, the first at frame "
        << levels.first_non_finite_frame << " of channel " << levels.first_non_finite_channel + 1
        << " (the levels leave them out)\n";
}

// The string ids in the order the plug-in lists its parameters.
std::string known_ids(const ClapPlugin& plugin) {
    const auto ids = param_string_ids(plugin);
    std::string list;
    for (const auto& param : plugin.params())
        if (const auto found = ids.find(param.id); found != ids.end()) list += (list.empty() ? "" : ", ") + found->second;
    return list;
}

// A host's text entry clamps a number beyond the range to its end; the tool
// was asked for that number and says it cannot honour it. A value at an end
// is beyond it when a number a little way back inside still reads as the
// end, in the units the text was typed in.
bool is_beyond_range(const ClapPlugin& plugin, const ParamInfo& param, const std::string& text, double value) {
    const bool at_low_end = value <= param.min;
    if ((param.flags & CLAP_PARAM_IS_STEPPED) || !(at_low_end || value >= param.max)) return false;
    const char* start = text.c_str();
    char* end = nullptr;
    const double typed = std::strtod(start, &end);
    if (end == start) return false;
    if (!std::isfinite(typed)) return true;
    constexpr double kStepBack = 1e-6;
    const double inside = typed + (at_low_end ? 1.0 : -1.0) * kStepBack * std::max(1.0, std::fabs(typed));
    std::array<char, 64> number{};
    const auto written = std::to_chars(number.data(), number.data() + number.size(), inside);
    const auto back = plugin.text_to_value(param.id, std::string(number.data(), written.ptr) + end);
    return back && *back == value;
}

}  // namespace

std::string_view choose_layout(uint32_t input_channels, bool with_sidechain) {
    if (input_channels == 1) {
        if (with_sidechain) throw ToolError("a sidechain needs a stereo input: the mono layout has no sidechain input");
        return kLayoutMono;
    }
    if (input_channels == 2) return with_sidechain ? kLayoutStereoSidechain : kLayoutStereo;
    throw ToolError("the input must be mono or stereo, it has " + std::to_string(input_channels) + " channels");
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot read state file '" + path + "'");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void apply_settings(ClapPlugin& plugin, const std::vector<ParamSetting>& settings) {
    for (const auto& setting : settings) {
        const auto param = plugin.find_param(setting.id);
        if (!param) throw UsageError("unknown parameter '" + setting.id + "'; the ids are " + known_ids(plugin));
        const auto value = plugin.text_to_value(param->id, setting.text);
        if (!value) throw UsageError("'" + setting.text + "' is not a value for " + param->name + " (" + setting.id + ")");
        if (is_beyond_range(plugin, *param, setting.text, *value))
            throw UsageError(setting.id + "=" + setting.text + " is outside the range of " + param->name + ", " +
                             plugin.value_text(param->id, param->min) + " to " + plugin.value_text(param->id, param->max));
        plugin.set_value(param->id, *value);
    }
}

namespace {

// Everything a render sets before activation: layout, state, settings.
void prepare(ClapPlugin& plugin, const RenderRequest& request, std::string_view layout) {
    plugin.select_layout(layout);
    if (request.state_document) plugin.load_state(wrap_state_document(*request.state_document));
    if (request.load_preset) request.load_preset(plugin);
    // A sidechain file is only heard when the detector listens to it.
    if (request.sidechain) apply_settings(plugin, {{std::string(kSidechainSourceId), std::string(kExternalSource)}});
    apply_settings(plugin, request.settings);
}

// Runs the whole input through the started plug-in into `output`; returns
// the time spent inside its process calls.
std::chrono::steady_clock::duration process_all(ClapPlugin& plugin, const RenderRequest& request, AudioFile& output) {
    const AudioFile& input = *request.input;
    const uint32_t channels = input.channel_count();
    const uint32_t block = request.block_frames;
    const uint32_t sc_channels = request.sidechain ? kSidechainChannels : 0;
    BlockBuffers buffers(channels, sc_channels, block);
    std::chrono::steady_clock::duration busy{};
    for (size_t start = 0; start < input.frames(); start += block) {
        const auto count = static_cast<uint32_t>(std::min<size_t>(block, input.frames() - start));
        fill_block(buffers.main_in, input, start, count);
        if (request.sidechain) fill_block(buffers.sidechain, *request.sidechain, start, count);
        const ClapPlugin::Block io{buffers.main_in_ptrs.data(), buffers.main_out_ptrs.data(), channels,
                                   request.sidechain ? buffers.sidechain_ptrs.data() : nullptr, sc_channels, count};
        const auto before = std::chrono::steady_clock::now();
        const clap_process_status status = plugin.process(io);
        busy += std::chrono::steady_clock::now() - before;
        if (status == CLAP_PROCESS_ERROR) throw ToolError("the plug-in reported a processing error");
        for (uint32_t c = 0; c < channels; ++c)
            std::copy_n(buffers.main_out[c].begin(), count, output.channels[c].begin() + static_cast<std::ptrdiff_t>(start));
        if (request.on_progress) request.on_progress(static_cast<double>(start + count) / static_cast<double>(input.frames()));
    }
    return busy;
}

}  // namespace

RenderResult render(const ClapLibrary& library, const RenderRequest& request) {
    const AudioFile& input = *request.input;
    if (request.sidechain) check_sidechain(input, *request.sidechain);
    RenderResult result;
    result.layout = choose_layout(input.channel_count(), request.sidechain != nullptr);

    ClapPlugin plugin(library);
    prepare(plugin, request, result.layout);
    result.state_document = unwrap_state_document(plugin.save_state()).value_or("");

    result.output = make_silence(input.sample_rate, input.channel_count(), input.frames());
    plugin.start(input.sample_rate, request.block_frames);
    const auto busy = process_all(plugin, request, result.output);
    plugin.stop();
    result.processing_seconds = std::chrono::duration<double>(busy).count();
    return result;
}

void print_render_report(std::ostream& out, const AudioFile& input, const RenderResult& result) {
    const std::ios_base::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    const Levels in = measure_levels(input);
    const Levels outl = measure_levels(result.output);
    out << "  Layout:        " << result.layout << ", " << input.sample_rate << " Hz, " << std::fixed
        << std::setprecision(2) << input.seconds() << " s\n";
    out << "  Input:         peak " << format_db(in.peak_db) << " dBFS, RMS " << format_db(in.rms_db) << " dBFS\n";
    out << "  Output:        peak " << format_db(outl.peak_db) << " dBFS, RMS " << format_db(outl.rms_db) << " dBFS\n";
    print_non_finite(out, "input", in);
    print_non_finite(out, "output", outl);
    if (const auto change = measure_level_change(input, result.output)) {
        out << "  Level change:  lowest " << format_db(change->lowest_db) << " dB, average "
            << format_db(change->average_db) << " dB (output vs input over "
            << static_cast<int>(kLevelChangeWindowSeconds * 1000) << " ms windows; includes makeup and mix)\n";
    } else {
        out << "  Level change:  none measured (the input stays below " << format_db(kLevelChangeFloorDb) << " dBFS)\n";
    }
    if (result.processing_seconds > 0.0) {
        out << "  Speed:         " << std::setprecision(0) << input.seconds() / result.processing_seconds
            << "x real time (" << std::setprecision(1) << result.processing_seconds * 1000.0 << " ms of processing)\n";
    }
    out.flags(flags);
    out.precision(precision);
}

void run_render_command(const ClapLibrary& library, const RenderOptions& options, std::ostream& out) {
    check_render_files(options);
    const AudioFile input = read_whole_input(options.input, options.allow_truncated);
    choose_layout(input.channel_count(), options.sidechain_file.has_value());  // fail before any work
    if (options.spectrum_file) check_spectrum_length(input.frames(), input.sample_rate);
    std::optional<AudioFile> sidechain;
    if (options.sidechain_file) sidechain = read_whole_input(*options.sidechain_file, options.allow_truncated);

    RenderRequest request;
    request.input = &input;
    request.sidechain = sidechain ? &*sidechain : nullptr;
    if (options.state_file) request.state_document = read_text_file(*options.state_file);
    if (options.preset) {
        const PresetEntry preset = find_preset(discover_presets(library), *options.preset);
        request.load_preset = [preset](ClapPlugin& plugin) { load_preset(plugin, preset); };
    }
    request.settings = options.settings;
    request.block_frames = options.block_frames;
    ProgressBar progress(ProgressBar::wanted(input.seconds()));
    request.on_progress = [&progress](double fraction) { progress.update(fraction); };

    const RenderResult result = render(library, request);
    progress.finish();
    std::optional<AnalyzedStretch> whole_output;
    std::optional<StretchSpectrum> output_spectrum;
    if (options.spectrum_file) {
        AnalyzeOptions whole;
        whole.input = options.output;
        whole_output = select_stretch(result.output, whole);
        output_spectrum = analyze_stretch(*whole_output);
    }
    std::vector<OutputFile> outputs = outputs_of(options);
    for (OutputFile& file : outputs) {
        if (file.role == kOutputRole) file.bytes = encode_wav_float(result.output);
        if (file.role == kSavedStateRole) file.bytes = result.state_document;
        if (file.role == kPlotRole) {
            const RgbImage image = draw_render_plot(input, result.output).image;
            file.bytes = encode_png(image.width, image.height, image.rgb);
        }
        if (file.role == kSpectrumRole) file.bytes = spectrum_png(*whole_output, *output_spectrum);
    }
    write_output_files(outputs);

    out << "Rendered " << options.input << " -> " << options.output << "\n";
    if (options.plot_file) out << "  Plot:          " << *options.plot_file << "\n";
    if (options.spectrum_file) out << "  Spectrum:      " << *options.spectrum_file << "\n";
    print_render_report(out, input, result);
    if (!output_spectrum) return;
    out << "  The output's spectrum (mid, the whole file):\n";
    print_spectrum_report(out, *output_spectrum);
}

}  // namespace veltrano::tool
