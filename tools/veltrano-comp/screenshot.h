#pragma once
// `screenshot`: opens the plug-in's editor the way a Linux host does (the
// CLAP gui extension embedded into a top-level X11 window of the tool's own,
// frames from the host timer the tool provides), plays the demo signal
// through the plug-in between frames so the meters and the history move,
// and saves what the editor's window shows as a PNG: the window system's
// copy of the editor's own pixels, read back as any X client can.
//
// Needs an X display; without one, run it under `xvfb-run -a -s
// '-screen 0 1920x1080x24'` (the screen must hold the window, in 24-bit colour).

#include <cstdint>
#include <iosfwd>

#include "args.h"
#include "clap_host.h"

namespace veltrano::tool {

struct ScreenshotResult {
    uint32_t width = 0;   // pixels
    uint32_t height = 0;
    double seconds_played = 0.0;  // of the demo signal
};

// Writes the PNG; throws ToolError when there is no display, the editor does
// not open or the file cannot be written.
ScreenshotResult take_screenshot(const ClapLibrary& library, const ScreenshotOptions& options);

void run_screenshot_command(const ClapLibrary& library, const ScreenshotOptions& options, std::ostream& out);

}  // namespace veltrano::tool
