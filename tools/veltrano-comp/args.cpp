#include "args.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <tuple>

#include "tool_error.h"

namespace veltrano::tool {
namespace {

// Walks the arguments after the command name; options may come before,
// between or after the positional arguments, as `--opt value` or `--opt=value`.
class ArgReader {
public:
    explicit ArgReader(std::span<const std::string_view> args) : args_(args) {}

    bool done() const { return pos_ >= args_.size(); }
    std::string_view next() { return args_[pos_++]; }

    // The value of option `name`, either glued on with '=' or the next argument.
    std::string_view value_of(std::string_view name, std::optional<std::string_view> glued) {
        if (glued) return *glued;
        if (done()) throw UsageError("option " + std::string(name) + " needs a value");
        return next();
    }

private:
    std::span<const std::string_view> args_;
    size_t pos_ = 0;
};

uint32_t parse_block_frames(std::string_view text) {
    uint32_t frames = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frames);
    if (error != std::errc{} || end != text.data() + text.size() || frames == 0 || frames > kMaxBlockFrames)
        throw UsageError("--block needs a whole number of frames from 1 to " + std::to_string(kMaxBlockFrames) +
                         ", not '" + std::string(text) + "'");
    return frames;
}

std::optional<CommandKind> command_named(std::string_view name) {
    if (name == "info") return CommandKind::Info;
    if (name == "render") return CommandKind::Render;
    if (name == "analyze") return CommandKind::Analyze;
    if (name == "demo") return CommandKind::Demo;
    if (name == "screenshot") return CommandKind::Screenshot;
    if (name == "preset") return CommandKind::Preset;
    return std::nullopt;
}

AnalyzedChannel parse_channel(std::string_view text) {
    if (text == "L" || text == "l") return AnalyzedChannel::Left;
    if (text == "R" || text == "r") return AnalyzedChannel::Right;
    if (text == "mid" || text == "M" || text == "m") return AnalyzedChannel::Mid;
    throw UsageError("--channel needs L, R or mid, not '" + std::string(text) + "'");
}

double parse_seconds(std::string_view name, std::string_view text) {
    double seconds = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(seconds) || seconds < 0)
        throw UsageError(std::string(name) + " needs a time in seconds from the file's start (for example 0.5), not '" +
                         std::string(text) + "'");
    return seconds;
}

bool apply_analyze_option(AnalyzeOptions& analyze, std::string_view name, std::optional<std::string_view> glued,
                          ArgReader& reader) {
    if (name == "--plot")
        analyze.plot_file = std::string(reader.value_of(name, glued));
    else if (name == "--channel")
        analyze.channel = parse_channel(reader.value_of(name, glued));
    else if (name == "--from")
        analyze.from_seconds = parse_seconds(name, reader.value_of(name, glued));
    else if (name == "--to")
        analyze.to_seconds = parse_seconds(name, reader.value_of(name, glued));
    else
        return false;
    return true;
}

bool is_help(std::string_view arg) { return arg == "-h" || arg == "--help" || arg == "help"; }

bool apply_screenshot_option(ScreenshotOptions& screenshot, std::string_view name, std::optional<std::string_view> glued,
                             ArgReader& reader, bool& size_given) {
    if (name == "--set") {
        screenshot.settings.push_back(parse_setting(reader.value_of(name, glued)));
    } else if (name == "--size") {
        std::tie(screenshot.width, screenshot.height) = parse_window_size(reader.value_of(name, glued));
        size_given = true;
    } else if (name == "--scale") {
        screenshot.scale = parse_scale(reader.value_of(name, glued));
    } else {
        return false;
    }
    return true;
}

// `--set` and `--state` describe what `preset save` saves.
bool apply_preset_option(PresetOptions& preset, std::string_view name, std::optional<std::string_view> glued,
                         ArgReader& reader) {
    if (name == "--set")
        preset.settings.push_back(parse_setting(reader.value_of(name, glued)));
    else if (name == "--state")
        preset.state_file = std::string(reader.value_of(name, glued));
    else
        return false;
    return true;
}

void take_preset_positionals(PresetOptions& preset, const std::vector<std::string>& positionals) {
    constexpr std::pair<std::string_view, PresetAction> kActions[] = {
        {"list", PresetAction::List}, {"save", PresetAction::Save}, {"show", PresetAction::Show},
        {"delete", PresetAction::Delete}};
    if (positionals.empty()) throw UsageError("preset needs list, save, show or delete");
    const auto action = std::ranges::find(kActions, std::string_view(positionals[0]), &std::pair<std::string_view, PresetAction>::first);
    if (action == std::end(kActions)) throw UsageError("unknown preset action '" + positionals[0] + "'");
    preset.action = action->second;
    const size_t names = preset.action == PresetAction::List ? 0 : 1;
    if (positionals.size() != names + 1)
        throw UsageError("preset " + positionals[0] + (names ? " needs one preset name" : " takes no name"));
    if (names) preset.name = positionals[1];
    if (preset.action != PresetAction::Save && (preset.state_file || !preset.settings.empty()))
        throw UsageError("--set and --state are for preset save only");
}

// Applies one option of the chosen command; false when the option is unknown.
bool apply_option(Command& command, std::string_view name, std::optional<std::string_view> glued, ArgReader& reader,
                  bool& size_given) {
    if (name == "--plugin") {
        command.plugin_path = std::string(reader.value_of(name, glued));
        return true;
    }
    if (command.kind == CommandKind::Screenshot)
        return apply_screenshot_option(command.screenshot, name, glued, reader, size_given);
    if (command.kind == CommandKind::Preset) return apply_preset_option(command.preset, name, glued, reader);
    if (command.kind == CommandKind::Analyze) return apply_analyze_option(command.analyze, name, glued, reader);
    if (command.kind != CommandKind::Render) return false;
    RenderOptions& render = command.render;
    if (name == "--set") {
        render.settings.push_back(parse_setting(reader.value_of(name, glued)));
    } else if (name == "--state") {
        render.state_file = std::string(reader.value_of(name, glued));
    } else if (name == "--preset") {
        render.preset = std::string(reader.value_of(name, glued));
    } else if (name == "--save-state") {
        render.save_state_file = std::string(reader.value_of(name, glued));
    } else if (name == "--sidechain") {
        render.sidechain_file = std::string(reader.value_of(name, glued));
    } else if (name == "--plot") {
        render.plot_file = std::string(reader.value_of(name, glued));
    } else if (name == "--spectrum") {
        render.spectrum_file = std::string(reader.value_of(name, glued));
    } else if (name == "--block") {
        render.block_frames = parse_block_frames(reader.value_of(name, glued));
    } else if (name == "--allow-truncated") {
        if (glued) throw UsageError("--allow-truncated takes no value");
        render.allow_truncated = true;
    } else {
        return false;
    }
    return true;
}

void take_positionals(Command& command, const std::vector<std::string>& positionals) {
    switch (command.kind) {
        case CommandKind::Info:
            if (!positionals.empty()) throw UsageError("info takes no file, got '" + positionals.front() + "'");
            break;
        case CommandKind::Render:
            if (positionals.size() != 2)
                throw UsageError("render needs an input and an output file (got " + std::to_string(positionals.size()) + ")");
            command.render.input = positionals[0];
            command.render.output = positionals[1];
            break;
        case CommandKind::Analyze: {
            if (positionals.size() != 1)
                throw UsageError("analyze needs one input file (got " + std::to_string(positionals.size()) + ")");
            AnalyzeOptions& analyze = command.analyze;
            analyze.input = positionals[0];
            if (analyze.from_seconds && analyze.to_seconds && *analyze.from_seconds >= *analyze.to_seconds)
                throw UsageError("--from must come before --to");
            break;
        }
        case CommandKind::Demo:
            if (positionals.size() > 1) throw UsageError("demo takes at most one output folder");
            if (!positionals.empty()) command.demo_dir = positionals[0];
            break;
        case CommandKind::Screenshot:
            if (positionals.size() != 1)
                throw UsageError("screenshot needs one output file (got " + std::to_string(positionals.size()) + ")");
            command.screenshot.output = positionals[0];
            break;
        case CommandKind::Preset: take_preset_positionals(command.preset, positionals); break;
        case CommandKind::Help: break;
    }
}

}  // namespace

ParamSetting parse_setting(std::string_view assignment) {
    const size_t eq = assignment.find('=');
    if (eq == std::string_view::npos || eq == 0)
        throw UsageError("--set needs id=value (for example thresh=-24), not '" + std::string(assignment) + "'");
    return {std::string(assignment.substr(0, eq)), std::string(assignment.substr(eq + 1))};
}

std::pair<uint32_t, uint32_t> parse_window_size(std::string_view text) {
    constexpr uint32_t kMaxSide = 16384;
    const auto fail = [&] {
        return UsageError("--size needs WIDTHxHEIGHT in pixels (for example 880x500), not '" + std::string(text) + "'");
    };
    const size_t x = text.find('x');
    if (x == std::string_view::npos) throw fail();
    const auto side = [&](std::string_view digits) {
        uint32_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value == 0 ||
            value > kMaxSide)
            throw fail();
        return value;
    };
    return {side(text.substr(0, x)), side(text.substr(x + 1))};
}

double parse_scale(std::string_view text) {
    constexpr double kMinScale = 0.5, kMaxScale = 4.0;
    double scale = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(scale >= kMinScale && scale <= kMaxScale))
        throw UsageError("--scale needs a factor from 0.5 to 4 (for example 2), not '" + std::string(text) + "'");
    return scale;
}

Command parse_command_line(std::span<const std::string_view> args) {
    Command command;
    if (args.empty()) throw UsageError("no command given");
    for (const std::string_view arg : args)
        if (is_help(arg)) return command;

    const auto kind = command_named(args.front());
    if (!kind) throw UsageError("unknown command '" + std::string(args.front()) + "'");
    command.kind = *kind;

    ArgReader reader(args.subspan(1));
    std::vector<std::string> positionals;
    bool options_ended = false;
    bool size_given = false;
    while (!reader.done()) {
        const std::string_view arg = reader.next();
        if (options_ended || !arg.starts_with("--")) {
            positionals.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        std::optional<std::string_view> glued;
        if (eq != std::string_view::npos) glued.emplace(arg.substr(eq + 1));
        if (!apply_option(command, name, glued, reader, size_given))
            throw UsageError("unknown option " + std::string(name) + " for " + std::string(args.front()));
    }
    take_positionals(command, positionals);
    if (!size_given) {
        ScreenshotOptions& screenshot = command.screenshot;
        screenshot.width = uint32_t(std::lround(kDefaultScreenshotWidth * screenshot.scale));
        screenshot.height = uint32_t(std::lround(kDefaultScreenshotHeight * screenshot.scale));
    }
    return command;
}

std::string usage_text() {
    return R"(Usage: veltrano-comp COMMAND [OPTIONS]

Runs the Veltrano Comp CLAP plug-in offline, loaded the way a DAW loads it.

Commands:
  info                      Identity, audio layouts and parameters of the plug-in.
  render IN.wav OUT.wav     Compress IN (mono or stereo) into OUT (32-bit float WAV,
                            same rate and channels) and print level statistics.
  analyze IN.wav            Measure the spectrum of IN (a steady stretch of a render,
                            say) and print its strongest line, that line's harmonics
                            and the strongest component that is neither (an alias).
  demo [OUT_DIR]            Write a demo signal (demo_in.wav) and renders of it with
                            a few settings (demo_out_*.wav) into OUT_DIR (default: .).
  preset list               The factory presets and the user presets, with where each
                            comes from (user presets: see Presets below).
  preset show NAME          The values preset NAME sets.
  preset save NAME          Save the plug-in's values (after --state and --set) as
                            user preset NAME; an existing preset is never replaced.
  preset delete NAME        Delete user preset NAME.
  screenshot OUT.png        Open the editor in an X11 window as a host does, play the
                            demo signal through it for a few seconds, and save the
                            window as a PNG. Needs an X display; without one run it
                            as: xvfb-run -a -s '-screen 0 1920x1080x24' veltrano-comp ...

Render options:
  --set ID=VALUE            Set a parameter, by its id (thresh, ratio, style, mix, ...)
                            or its display name, to a value typed as in a DAW:
                            --set thresh=-24 --set style=Opto --set mix=50
                            Repeatable; applied after --state.
  --state FILE              Start from a saved state document (JSON).
  --preset NAME|FILE        Start from a preset, by name or from a preset file; its
                            values apply after --state and before any --set.
  --save-state FILE         Write the state document after the settings are applied.
  --sidechain SC.wav        Feed SC.wav to the sidechain input (padded with silence
                            when shorter); this also selects the external sidechain
                            source unless --set sc_src=... says otherwise.
  --block N                 Process in blocks of N frames (default 512).
  --plot FILE.png           Draw input level, output level and gain reduction over
                            the whole file into a PNG.
  --spectrum FILE.png       Draw the spectrum of the whole output (mid), as analyze
                            --plot does, and add its lines to the report.
  --allow-truncated         Render an input whose header claims more audio than the
                            file holds (a cut-off download or recording) with a
                            warning, instead of refusing it.

Analyze options:
  --plot FILE.png           Draw the spectrum into a PNG: dBFS of a sine (a full-scale
                            sine reads 0 dB) from 0 to -160 dB, 20 Hz to Nyquist.
  --channel L|R|mid         The channel measured (default mid, (L + R) / 2; a mono
                            file's only channel).
  --from S, --to S          Measure only from S seconds to S seconds into the file
                            (default: the whole file); skip an attack this way.

Outputs are written whole or not at all: each regular file goes to a hidden
temporary beside it and replaces the old file once every output is written.
A device, FIFO or socket (such as /dev/null) is written in place.

Screenshot options:
  --size WxH                The editor's size in pixels (default 880x500 at scale 1;
                            at least 780x440 times the scale).
  --scale S                 Open the editor at the host scale S (0.5 to 4), as a
                            HiDPI host does: --scale 2 gives 1760x1000 pixels.
  --set ID=VALUE            As for render; repeatable.

Preset save options:
  --set ID=VALUE            As for render; repeatable.
  --state FILE              Start from a saved state document (JSON).

Presets: user presets are files NAME.vcpreset, one a preset, in
$XDG_DATA_HOME/Veltrano/Veltrano Comp/Presets (~/.local/share/... when
XDG_DATA_HOME is not set), shared by every plug-in format and this tool.

Common options:
  --plugin PATH             The plug-in library (default: the one installed or
                            built beside this tool, else ~/.clap/veltrano_comp.clap).
  -h, --help                Show this text.

Exit status: 0 on success, 1 when the work fails, 2 for a wrong command line.
)";
}

}  // namespace veltrano::tool
