#pragma once
// The editor window's size rules, shared by every format's size negotiation:
// it is resizable, never smaller than the editor's own minimum nor larger
// than the largest window a display needs, and sizes are whole points.

#include <algorithm>
#include <cstdint>

#include "plugin/editor_window_state.h"

namespace fw::gui {

// The window can always be resized by the user and by the host.
constexpr bool can_resize() { return true; }

// The largest window on either axis, in pixels and in points: an 8K display
// (7680 x 4320) with room to spare. A host asking for more gets this.
inline constexpr uint32_t kLargestWindow = 8192;
// Below it on a machine with little memory: the window's pixels, at 16 bytes
// each (the renderer's back buffer, the front one, the window system's
// copies), take at most an eighth of the memory; never below kSmallestBound.
inline constexpr uint32_t kSmallestBound = 2048;
uint32_t largest_extent_for_memory(uint64_t memory_bytes);  // 0: unknown
// This machine's bound, read once.
uint32_t largest_window_extent();

// The nearest size the editor accepts: each axis raised to `minimum` and
// lowered to `largest`.
constexpr WindowSize adjust_size(WindowSize asked, WindowSize minimum, uint32_t largest) {
    const auto bounded = [largest](uint32_t value, uint32_t lowest) {
        return std::clamp(value, std::min(lowest, largest), largest);
    };
    return {bounded(asked.width, minimum.width), bounded(asked.height, minimum.height)};
}

constexpr bool is_acceptable_size(WindowSize size, WindowSize minimum, uint32_t largest) {
    return adjust_size(size, minimum, largest) == size;
}

// Logical points and the host's pixels under a scale factor (1.0 on X11
// unless the host says otherwise). Pixels round to the nearest whole pixel;
// either side saturates at kMaxEditorExtent.
WindowSize to_pixels(WindowSize points, double scale);
WindowSize to_points(WindowSize pixels, double scale);

}  // namespace fw::gui
