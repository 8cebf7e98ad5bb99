#pragma once
// The host's side of the window system in editor tests: its own X
// connection, the top-level windows it embeds editors into, what the
// editor's window shows, and pointer input sent to it.

#include <cstdint>
#include <optional>
#include <vector>

struct _XDisplay;

namespace editor_test {

struct PixelSize {
    uint32_t width;
    uint32_t height;
    bool operator==(const PixelSize&) const = default;
};

// The host's own X error handler, installed for a scope: it counts what
// reaches it, and says whether it is still the one installed (a plug-in
// must leave it in place and keep its own connection's errors to itself).
class HostErrorHandler {
public:
    HostErrorHandler();
    ~HostErrorHandler();
    HostErrorHandler(const HostErrorHandler&) = delete;
    HostErrorHandler& operator=(const HostErrorHandler&) = delete;

    bool still_installed() const;
    int errors_seen() const;
};

// One top-level window on the test's own connection (a host's editor frame).
class ParentWindow {
public:
    ParentWindow(PixelSize size);
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    unsigned long id() const { return window_; }
    // As a host that closes its own window before the editor.
    void destroy();
    // Above the other windows, as when the user brings it to the front.
    void raise() const;
    // Gives this window the keyboard focus, as a host's window that has it.
    void focus() const;
    // The window that has the keyboard focus now.
    unsigned long focused_window() const;

    // The editor's window: the only child of ours (0: none).
    unsigned long editor_window() const;
    std::optional<PixelSize> editor_size() const;
    // The editor window's pixels, 0xRRGGBB, rows top first (empty: no editor).
    std::vector<uint32_t> editor_pixels() const;

    // Left-button pointer input, sent to the editor window at window coordinates.
    void press(int x, int y) const;
    void drag_to(int x, int y) const;
    void release(int x, int y) const;
    // A key down and up, sent to the editor window, by its X keysym, with
    // the X modifier `state` held (ControlMask, ShiftMask).
    void tap_key(unsigned long keysym, unsigned state = 0) const;

private:
    void send_pointer(int type, int x, int y, unsigned state) const;
    void send_key(int type, unsigned long keysym, unsigned state) const;

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace editor_test
