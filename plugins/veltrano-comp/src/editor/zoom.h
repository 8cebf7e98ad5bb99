#pragma once
// The editor's zoom over the host's scale: larger controls on large screens.
// It lives in the window record, saved with the window size; the GUI
// adapter scales the toolkit and the window's minimum size by it.

#include <array>
#include <cstdint>
#include <string>

#include "plugin/editor_window_state.h"

namespace veltrano::editor {

inline constexpr std::array<uint32_t, 5> kZoomLevels{75, 100, 125, 150, 200};  // percent

// The level `steps` away from the one nearest `percent`, held at the ends.
uint32_t zoom_step(uint32_t percent, int steps);
// The menu's text for a level, "125%".
std::string zoom_text(uint32_t percent);

// Ctrl with + (or =) and - step the zoom, Ctrl+0 returns to 100 %.
bool is_zoom_key(char32_t character);
void follow_zoom_keys(fw::EditorWindowState& window);
// The header's small menu of the levels.
void zoom_menu(fw::EditorWindowState& window, float width);

}  // namespace veltrano::editor
