#pragma once
// The native window the editor draws into, behind one small interface so each
// platform (X11/GLX here, Win32/WGL elsewhere) supplies its own. The shell owns
// the window, its OpenGL context and its connection to the windowing system;
// it translates native input into `ShellEvent`s and knows nothing of the
// toolkit or the editor. All sizes and positions here are in pixels.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "plugin/editor_window_state.h"

namespace fw::gui {

// The toolkit's mouse button numbering: left, right, middle.
enum class MouseButton : uint8_t { Left = 0, Right = 1, Middle = 2 };

// Keys the toolkit's text fields and shortcuts use, in the toolkit's order.
enum class Key : uint8_t {
    Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End, Insert, Delete,
    Backspace, Space, Enter, Escape, KeypadEnter, A, C, V, X, Y, Z, Count
};

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

struct ShellEvent {
    enum class Kind : uint8_t {
        PointerMove,   // x, y
        PointerLeave,
        Button,        // button, down, x, y
        Wheel,         // x: horizontal notches (positive left), y: vertical (positive up)
        KeyChange,     // key, down
        Modifiers,     // only the modifiers changed
        Text,          // codepoint
        FocusLost,
        CaptureLost,   // the pointer went to another window mid-press: no release will come
        Exposed,       // part of the window needs drawing
        Resize,        // size: the window's new size
    };
    Kind kind;
    Modifiers modifiers{};  // as they were with this event
    float x = 0.0f;
    float y = 0.0f;
    MouseButton button = MouseButton::Left;
    bool down = false;
    Key key = Key::Count;
    uint32_t codepoint = 0;
    WindowSize size{0, 0};
};

// The toolkit's pointer shapes, in its order; each platform shows its own.
enum class PointerShape : uint8_t {
    Arrow, TextInput, ResizeAll, ResizeNS, ResizeEW, ResizeNESW, ResizeNWSE, Hand, NotAllowed, Count
};

// A rectangle of the window's pixels, origin at the top left, ends excluded.
struct PixelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool operator==(const PixelRect&) const = default;
    int64_t area() const { return int64_t(x1 - x0) * (y1 - y0); }
};

// The OpenGL version of the shell's context; {0, 0} when it has none.
struct GlVersion {
    int major = 0;
    int minor = 0;
    bool at_least(int want_major, int want_minor) const {
        return major > want_major || (major == want_major && minor >= want_minor);
    }
};

class WindowShell {
public:
    virtual ~WindowShell() = default;

    // Makes the window's drawing context current (remembering the caller's)
    // for drawing one frame; false when it cannot (then no end_drawing).
    virtual bool begin_drawing() = 0;
    // Shows the drawn frame (when `present`, without waiting for it to reach
    // the screen) and restores the caller's context.
    virtual void end_drawing(bool present) = 0;
    // Makes the context current for freeing what the renderer made in it,
    // even once the window is gone; ends with end_drawing(false).
    virtual bool begin_release() = 0;
    // Fills the window with its background and one centred line of plain
    // text, without OpenGL (for a window that has no usable context).
    virtual void draw_message(const char* text) = 0;

    virtual void resize(WindowSize pixels) = 0;
    virtual WindowSize size() const = 0;
    virtual void set_visible(bool visible) = 0;

    // Whether the window still exists: a host may destroy it along with its
    // own window before closing the editor. Waits for the window system's
    // answer and drops any input still waiting.
    virtual bool still_exists() = 0;
    // Whether the window is known to be gone, without asking the window
    // system: once true, the shell draws and changes nothing any more.
    virtual bool is_gone() const = 0;

    // The pointer's shape while it is over the window.
    virtual void set_pointer_shape(PointerShape shape) = 0;
    // The keyboard focus is the host's: the window takes it only while the
    // editor wants typed text, and gives it back to the window that had it
    // when that ends.
    virtual void set_text_input(bool wanted) = 0;

    // Appends every event waiting in the window's connection; never blocks.
    virtual void poll_events(std::vector<ShellEvent>& out) = 0;

    // A descriptor that becomes readable when events wait (-1: none).
    virtual int event_fd() const = 0;
    // Where events arrive as messages to the window instead (Win32), the
    // shell calls `wake` on the GUI thread when events wait and on a 25 ms
    // timer of its own; the owner then reads them and draws. Elsewhere unused.
    virtual void set_wake(std::function<void()> wake) { (void)wake; }
    // The native window id (an X11 Window, an HWND).
    virtual uintptr_t native_window() const = 0;
    // The context's OpenGL version ({0, 0}: the window has no usable context).
    virtual GlVersion gl_version() const = 0;
    // Whether the shell can show parts of the back buffer (after
    // begin_drawing) and leave the back buffer as it is, to draw only what
    // changes into it the next time.
    virtual bool shows_parts() const { return false; }
    // Ends drawing as end_drawing(true) does, showing only `parts` of the
    // back buffer (where shows_parts()); the back buffer keeps its pixels.
    virtual void end_drawing_showing(const std::vector<PixelRect>& parts) {
        (void)parts;
        end_drawing(true);
    }
};

// Opens this platform's window as a child of `parent` (a top-level window
// when `parent` is 0, for tools and tests), of `pixels` size (at least 1 x 1),
// filled with `background` (0xRRGGBB) and hidden until set_visible(true).
// The window opens without OpenGL when no usable context can be made
// (gl_version() then says so). Returns nullptr when no window can be opened
// (no display, a parent that does not exist).
std::unique_ptr<WindowShell> open_window_shell(uintptr_t parent, WindowSize pixels, const char* title,
                                               uint32_t background);

}  // namespace fw::gui
