#pragma once
// The editor inside a host's Win32 window, opened through the CLAP gui
// extension ("win32") or else the VST3 view ("HWND"), and a screenshot of it.

#include <string>

#include "module_loader.h"

namespace cross_check {

#if defined(_WIN32)
void check_editor(const Module& module, const std::string& path, const std::string& png_path);
#endif

}  // namespace cross_check
