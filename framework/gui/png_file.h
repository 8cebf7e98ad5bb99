#pragma once
// Writes a frame read back from the drawing surface as a PNG file.

#include <cstdint>
#include <span>
#include <string>

#include "plugin/editor_window_state.h"

namespace fw::gui {

// `bottom_up_rgba` holds the rows bottom first, as OpenGL reads them back;
// the file is written top first and fully opaque.
bool write_png(const std::string& path, WindowSize size, std::span<const uint8_t> bottom_up_rgba);

}  // namespace fw::gui
