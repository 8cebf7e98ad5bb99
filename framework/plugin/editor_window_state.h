#pragma once
// The editor window's persisted record: its size and zoom (saved with the
// plug-in state), a size the editor asked for, and whether the window is open.
//
// The zoom scales the editor's content on top of the host's scale factor;
// the size is the window's, in the host's logical pixels, whatever the zoom.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// The largest editor window on either axis, in points and in pixels: far
// beyond any screen, and within every window system's coordinates (16-bit on
// X11, 32-bit signed on Win32 and in VST3 rectangles) at any scale.
inline constexpr uint32_t kMaxEditorExtent = 16384;

// The zooms a window record holds, in percent.
inline constexpr uint32_t kLowestZoomPercent = 50;
inline constexpr uint32_t kHighestZoomPercent = 400;
inline constexpr uint32_t kUnzoomed = 100;

struct WindowSize {
    uint32_t width;
    uint32_t height;
    bool operator==(const WindowSize&) const = default;
};

class EditorWindowState {
public:
    explicit EditorWindowState(WindowSize initial) : size_(pack(initial)) {}

    // The size is one atomic cell, so a state load on another thread never
    // tears it.
    WindowSize size() const { return unpack(size_.load(std::memory_order_relaxed)); }
    void set_size(WindowSize size) { size_.store(pack(size), std::memory_order_relaxed); }

    // Brought into kLowestZoomPercent..kHighestZoomPercent.
    uint32_t zoom_percent() const { return zoom_.load(std::memory_order_relaxed); }
    void set_zoom_percent(uint32_t percent);
    double zoom() const { return zoom_percent() / 100.0; }

    std::optional<WindowSize> requested_size;  // GUI thread only
    bool open = false;                         // GUI thread only

    // Compact JSON text of the size (and of the zoom when it is not 100 %),
    // and its reader (false: both kept, as for a size beyond
    // kMaxEditorExtent). A text with a size and no zoom is unzoomed.
    std::string serialize() const;
    bool deserialize(std::string_view text);

private:
    static uint64_t pack(WindowSize s) { return (uint64_t(s.width) << 32) | s.height; }
    static WindowSize unpack(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v)}; }
    std::atomic<uint64_t> size_;
    std::atomic<uint32_t> zoom_{kUnzoomed};
};

}  // namespace fw
