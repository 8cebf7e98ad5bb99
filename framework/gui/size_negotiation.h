#pragma once
// The editor window's size rules, shared by every format's size negotiation:
// it is resizable, never smaller than its minimum, and sizes are whole points.

#include <cstdint>

#include "plugin/editor_window_state.h"

namespace fw::gui {

inline constexpr WindowSize kMinimumEditorSize{780, 440};

// The window can always be resized by the user and by the host.
constexpr bool can_resize() { return true; }

// The nearest size the editor accepts: each axis raised to the minimum.
constexpr WindowSize adjust_size(uint32_t width, uint32_t height) {
    return {width < kMinimumEditorSize.width ? kMinimumEditorSize.width : width,
            height < kMinimumEditorSize.height ? kMinimumEditorSize.height : height};
}

constexpr bool is_acceptable_size(WindowSize size) { return adjust_size(size.width, size.height) == size; }

// Logical points and the host's pixels under a scale factor (1.0 on X11
// unless the host says otherwise). Pixels round to the nearest whole pixel.
WindowSize to_pixels(WindowSize points, double scale);
WindowSize to_points(WindowSize pixels, double scale);

}  // namespace fw::gui
