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

class WindowShell {
public:
    virtual ~WindowShell() = default;

    // Makes the window's drawing context current (remembering the caller's)
    // for drawing one frame; false when it cannot.
    virtual bool begin_drawing() = 0;
    // Shows the drawn frame (when `present`) and restores the caller's context.
    virtual void end_drawing(bool present) = 0;

    virtual void resize(WindowSize pixels) = 0;
    virtual WindowSize size() const = 0;
    virtual void set_visible(bool visible) = 0;

    // Whether the window still exists: a host may destroy it along with its
    // own window before closing the editor. Waits for the window system's
    // answer and drops any input still waiting.
    virtual bool still_exists() = 0;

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
    // The shading language version line the context supports.
    virtual const char* glsl_version() const = 0;
};

// Opens this platform's window as a child of `parent` (a top-level window
// when `parent` is 0, for tools and tests), mapped and of `pixels` size.
// Returns nullptr when no window can be opened (no display, no OpenGL).
std::unique_ptr<WindowShell> open_window_shell(uintptr_t parent, WindowSize pixels, const char* title);

}  // namespace fw::gui
