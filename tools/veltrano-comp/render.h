#pragma once
// Rendering a file through the plug-in, offline, block by block.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "audio_file.h"
#include "clap_host.h"

namespace veltrano::tool {

inline constexpr std::string_view kLayoutStereoSidechain = "Stereo with sidechain";
inline constexpr std::string_view kLayoutStereo = "Stereo";
inline constexpr std::string_view kLayoutMono = "Mono";

struct RenderRequest {
    const AudioFile* input = nullptr;      // mono or stereo
    const AudioFile* sidechain = nullptr;  // optional; same rate as the input
    std::optional<std::string> state_document;  // the JSON document, no container
    std::function<void(ClapPlugin&)> load_preset;  // optional; after the state, before the settings
    std::vector<ParamSetting> settings;         // applied after the state and the preset
    uint32_t block_frames = kDefaultBlockFrames;
    std::function<void(double fraction)> on_progress;  // optional
};

struct RenderResult {
    AudioFile output;
    std::string layout;
    double processing_seconds = 0.0;  // wall time inside the plug-in's process calls
    std::string state_document;       // as the plug-in saved it once the settings were applied
};

// The layout for `input_channels` main channels; throws UsageError for
// anything but mono or stereo.
std::string_view choose_layout(uint32_t input_channels, bool with_sidechain);

// A state document's text; throws ToolError when it cannot be read.
std::string read_text_file(const std::string& path);

// Applies the state and the settings to an inactive plug-in; throws
// UsageError for an unknown id or a text the plug-in cannot read.
void apply_settings(ClapPlugin& plugin, const std::vector<ParamSetting>& settings);

RenderResult render(const ClapLibrary& library, const RenderRequest& request);

// Input and output levels, level change and speed, as the tool prints them.
void print_render_report(std::ostream& out, const AudioFile& input, const RenderResult& result);

// The `render` command: files in, file out, report on `out`.
void run_render_command(const ClapLibrary& library, const RenderOptions& options, std::ostream& out);

}  // namespace veltrano::tool
