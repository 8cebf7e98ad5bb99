#pragma once
// The command line: `info`, `render`, `analyze`, `demo`, `screenshot` and `preset`,
// each with its options.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrano::tool {

inline constexpr uint32_t kDefaultBlockFrames = 512;
inline constexpr uint32_t kMaxBlockFrames = 1u << 16;

// One `--set id=text`: a parameter and the text typed for it.
struct ParamSetting {
    std::string id;
    std::string text;
    bool operator==(const ParamSetting&) const = default;
};

struct RenderOptions {
    std::string input;
    std::string output;
    std::vector<ParamSetting> settings;
    std::optional<std::string> state_file;
    std::optional<std::string> preset;  // a preset's name or file
    std::optional<std::string> save_state_file;
    std::optional<std::string> sidechain_file;
    std::optional<std::string> plot_file;
    std::optional<std::string> spectrum_file;  // the output's spectrum, as analyze --plot draws it
    uint32_t block_frames = kDefaultBlockFrames;
    bool allow_truncated = false;  // render what a cut-off input holds
};

// Which signal of a file `analyze` measures: mid, (L + R) / 2, is the one
// channel of a mono file.
enum class AnalyzedChannel { Mid, Left, Right };

struct AnalyzeOptions {
    std::string input;
    std::optional<std::string> plot_file;
    AnalyzedChannel channel = AnalyzedChannel::Mid;
    // The stretch measured, in seconds from the start; the whole file without them.
    std::optional<double> from_seconds;
    std::optional<double> to_seconds;
};

inline constexpr uint32_t kDefaultScreenshotWidth = 880;
inline constexpr uint32_t kDefaultScreenshotHeight = 500;

struct ScreenshotOptions {
    std::string output;
    // In pixels; without --size, the default size at the scale.
    uint32_t width = kDefaultScreenshotWidth;
    uint32_t height = kDefaultScreenshotHeight;
    double scale = 1.0;  // the host's scale factor, as a HiDPI host sets it
    std::vector<ParamSetting> settings;
};

enum class PresetAction { List, Save, Show, Delete };

struct PresetOptions {
    PresetAction action = PresetAction::List;
    std::string name;                    // all but list
    std::vector<ParamSetting> settings;  // save only
    std::optional<std::string> state_file;
};

enum class CommandKind { Help, Info, Render, Analyze, Demo, Screenshot, Preset };

struct Command {
    CommandKind kind = CommandKind::Help;
    std::optional<std::string> plugin_path;  // --plugin
    RenderOptions render;                    // render only
    AnalyzeOptions analyze;                  // analyze only
    std::string demo_dir = ".";              // demo only
    ScreenshotOptions screenshot;            // screenshot only
    PresetOptions preset;                    // preset only
};

// Throws UsageError with a message that names the offending argument.
Command parse_command_line(std::span<const std::string_view> args);
// "id=text" into its two halves; throws UsageError.
ParamSetting parse_setting(std::string_view assignment);
// "WxH" in pixels, each side from 1 to 16384; throws UsageError.
std::pair<uint32_t, uint32_t> parse_window_size(std::string_view text);
// A scale factor from 0.5 to 4; throws UsageError.
double parse_scale(std::string_view text);

// The text `--help` prints.
std::string usage_text();

}  // namespace veltrano::tool
