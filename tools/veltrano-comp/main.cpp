// veltrano-comp: runs the Veltrano Comp CLAP plug-in offline from the
// command line, loading it through its `clap_entry` like a DAW, and shows
// its editor for screenshots.

#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "analyze.h"
#include "args.h"
#include "clap_host.h"
#include "demo.h"
#include "info.h"
#include "output_file.h"
#include "plugin_path.h"
#include "presets.h"
#include "render.h"
#include "screenshot.h"
#include "tool_error.h"

namespace {

using namespace veltrano::tool;

int run(const Command& command) {
    if (command.kind == CommandKind::Help) {
        std::cout << usage_text();
        return kExitOk;
    }
    if (command.kind == CommandKind::Analyze) {  // of a file alone: no plug-in needed
        run_analyze_command(command.analyze, std::cout);
        return kExitOk;
    }
    const ClapLibrary library(resolve_plugin_path(command.plugin_path));
    switch (command.kind) {
        case CommandKind::Info: run_info_command(library, std::cout); break;
        case CommandKind::Render: run_render_command(library, command.render, std::cout); break;
        case CommandKind::Demo: run_demo_command(library, command.demo_dir, std::cout); break;
        case CommandKind::Screenshot: run_screenshot_command(library, command.screenshot, std::cout); break;
        case CommandKind::Preset: run_preset_command(library, command.preset, std::cout); break;
        case CommandKind::Help:
        case CommandKind::Analyze: break;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    report_write_signals_as_errors();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        return run(parse_command_line(args));
    } catch (const UsageError& e) {
        std::cerr << "veltrano-comp: " << e.what() << "\nTry 'veltrano-comp --help'.\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "veltrano-comp: " << e.what() << "\n";
        return kExitFailure;
    }
}
