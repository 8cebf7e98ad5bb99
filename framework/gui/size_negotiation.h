#pragma once
// The editor window's size rules, shared by every format's size negotiation:
// it is resizable, never smaller than the editor's own minimum nor larger
// than the largest window, and sizes are whole points.

#include <algorithm>
#include <cstdint>

#include "plugin/editor_window_state.h"

namespace fw::gui {

// The window can always be resized by the user and by the host.
constexpr bool can_resize() { return true; }

// The nearest size the editor accepts: each axis raised to `minimum` and
// lowered to kMaxEditorExtent.
constexpr WindowSize adjust_size(WindowSize asked, WindowSize minimum) {
    const auto bounded = [](uint32_t value, uint32_t lowest) {
        return std::clamp(value, std::min(lowest, kMaxEditorExtent), kMaxEditorExtent);
    };
    return {bounded(asked.width, minimum.width), bounded(asked.height, minimum.height)};
}

constexpr bool is_acceptable_size(WindowSize size, WindowSize minimum) {
    return adjust_size(size, minimum) == size;
}

// Logical points and the host's pixels under a scale factor (1.0 on X11
// unless the host says otherwise). Pixels round to the nearest whole pixel;
// either side saturates at kMaxEditorExtent.
WindowSize to_pixels(WindowSize points, double scale);
WindowSize to_points(WindowSize pixels, double scale);

}  // namespace fw::gui
