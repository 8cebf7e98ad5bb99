// The X11/GLX window shell: a child window of the host's window (or a
// top-level one for tools), with its own connection to the X server so that
// several editors in one host process share no X or GL state.

// First, before the X11 headers define macros with common names.
#include "gui/window_shell.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <array>
#include <optional>

namespace fw::gui {

namespace {

constexpr long kEventMask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                            ButtonReleaseMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                            LeaveWindowMask;
constexpr unsigned kAnyButtonMask = Button1Mask | Button2Mask | Button3Mask;

// The XEmbed flag a client sets so that embedding hosts map it.
constexpr long kXembedVersion = 0;
constexpr long kXembedMapped = 1;

Modifiers modifiers_of(unsigned state) {
    return {(state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0};
}

std::optional<Key> key_of(KeySym sym) {
    switch (sym) {
        case XK_Tab: case XK_ISO_Left_Tab: return Key::Tab;
        case XK_Left: case XK_KP_Left: return Key::Left;
        case XK_Right: case XK_KP_Right: return Key::Right;
        case XK_Up: case XK_KP_Up: return Key::Up;
        case XK_Down: case XK_KP_Down: return Key::Down;
        case XK_Page_Up: case XK_KP_Page_Up: return Key::PageUp;
        case XK_Page_Down: case XK_KP_Page_Down: return Key::PageDown;
        case XK_Home: case XK_KP_Home: return Key::Home;
        case XK_End: case XK_KP_End: return Key::End;
        case XK_Insert: case XK_KP_Insert: return Key::Insert;
        case XK_Delete: case XK_KP_Delete: return Key::Delete;
        case XK_BackSpace: return Key::Backspace;
        case XK_space: return Key::Space;
        case XK_Return: return Key::Enter;
        case XK_Escape: return Key::Escape;
        case XK_KP_Enter: return Key::KeypadEnter;
        case XK_a: case XK_A: return Key::A;
        case XK_c: case XK_C: return Key::C;
        case XK_v: case XK_V: return Key::V;
        case XK_x: case XK_X: return Key::X;
        case XK_y: case XK_Y: return Key::Y;
        case XK_z: case XK_Z: return Key::Z;
        default: return std::nullopt;
    }
}

// A key event's state holds the modifiers before the event; a modifier key
// itself changes them.
Modifiers modifiers_after_key(const XKeyEvent& e, KeySym sym) {
    Modifiers m = modifiers_of(e.state);
    const bool down = e.type == KeyPress;
    if (sym == XK_Shift_L || sym == XK_Shift_R) m.shift = down;
    if (sym == XK_Control_L || sym == XK_Control_R) m.ctrl = down;
    if (sym == XK_Alt_L || sym == XK_Alt_R) m.alt = down;
    return m;
}

class X11WindowShell final : public WindowShell {
public:
    ~X11WindowShell() override { close(); }

    bool open(Window parent, WindowSize pixels, const char* title) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return false;
        GLXFBConfig config{};
        if (!choose_config(config)) return false;
        XVisualInfo* visual = glXGetVisualFromFBConfig(display_, config);
        if (visual == nullptr) return false;
        const bool top_level = parent == 0;
        const Window parent_window = top_level ? DefaultRootWindow(display_) : parent;
        colormap_ = XCreateColormap(display_, parent_window, visual->visual, AllocNone);
        XSetWindowAttributes attributes{};
        attributes.colormap = colormap_;
        attributes.event_mask = kEventMask;
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        window_ = XCreateWindow(display_, parent_window, 0, 0, pixels.width, pixels.height, 0, visual->depth,
                                InputOutput, visual->visual, CWColormap | CWEventMask | CWBackPixel | CWBorderPixel,
                                &attributes);
        XFree(visual);
        size_ = pixels;
        if (top_level) {
            XStoreName(display_, window_, title);
        } else {
            mark_embeddable();
        }
        context_ = glXCreateNewContext(display_, config, GLX_RGBA_TYPE, nullptr, True);
        if (context_ == nullptr) return false;
        XMapWindow(display_, window_);
        XSync(display_, False);
        return true;
    }

    bool begin_drawing() override {
        saved_ = {glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable(),
                  glXGetCurrentContext()};
        return !window_gone_ && glXMakeCurrent(display_, window_, context_);
    }

    void end_drawing(bool present) override {
        if (present) glXSwapBuffers(display_, window_);
        if (saved_.context != nullptr) {
            glXMakeContextCurrent(saved_.display, saved_.draw, saved_.read, saved_.context);
        } else {
            glXMakeCurrent(display_, None, nullptr);
        }
        saved_ = {};
    }

    void resize(WindowSize pixels) override {
        if (window_gone_ || pixels == size_) return;
        XResizeWindow(display_, window_, pixels.width, pixels.height);
        XFlush(display_);
        size_ = pixels;
    }

    WindowSize size() const override { return size_; }

    void set_visible(bool visible) override {
        if (window_gone_) return;
        if (visible) {
            XMapWindow(display_, window_);
        } else {
            XUnmapWindow(display_, window_);
        }
        XFlush(display_);
    }

    void poll_events(std::vector<ShellEvent>& out) override {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            translate(event, out);
        }
    }

    bool still_exists() override {
        if (!window_gone_) {
            XSync(display_, False);
            std::vector<ShellEvent> dropped;
            poll_events(dropped);
        }
        return !window_gone_;
    }

    int event_fd() const override { return ConnectionNumber(display_); }
    uintptr_t native_window() const override { return window_; }
    const char* glsl_version() const override { return "#version 130"; }

private:
    struct SavedContext {
        Display* display = nullptr;
        GLXDrawable draw = 0;
        GLXDrawable read = 0;
        GLXContext context = nullptr;
    };

    bool choose_config(GLXFBConfig& config) {
        int major = 0, minor = 0;
        if (!glXQueryVersion(display_, &major, &minor) || (major == 1 && minor < 3)) return false;
        const std::array<int, 19> attributes{
            GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
            GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
            GLX_DOUBLEBUFFER, True, None, None, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display_, DefaultScreen(display_), attributes.data(), &count);
        if (configs == nullptr) return false;
        if (count > 0) config = configs[0];
        XFree(configs);
        return count > 0;
    }

    void mark_embeddable() {
        const Atom xembed_info = XInternAtom(display_, "_XEMBED_INFO", False);
        const long info[2] = {kXembedVersion, kXembedMapped};
        XChangeProperty(display_, window_, xembed_info, xembed_info, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
    }

    void translate(XEvent& event, std::vector<ShellEvent>& out) {
        switch (event.type) {
            case MotionNotify:
                out.push_back({.kind = ShellEvent::Kind::PointerMove, .modifiers = modifiers_of(event.xmotion.state),
                               .x = float(event.xmotion.x), .y = float(event.xmotion.y)});
                break;
            case ButtonPress:
            case ButtonRelease:
                translate_button(event.xbutton, out);
                break;
            case KeyPress:
            case KeyRelease:
                translate_key(event.xkey, out);
                break;
            case LeaveNotify:
                translate_leave(event.xcrossing, out);
                break;
            case FocusOut:
                out.push_back({.kind = ShellEvent::Kind::FocusLost});
                break;
            case Expose:
                if (event.xexpose.count == 0) out.push_back({.kind = ShellEvent::Kind::Exposed});
                break;
            case ConfigureNotify: {
                const WindowSize now{uint32_t(event.xconfigure.width), uint32_t(event.xconfigure.height)};
                if (now != size_) {
                    size_ = now;
                    out.push_back({.kind = ShellEvent::Kind::Resize, .size = now});
                }
                break;
            }
            case DestroyNotify:
                // The host destroyed its window, and ours with it.
                if (event.xdestroywindow.window == window_) window_gone_ = true;
                break;
            default:
                break;
        }
    }

    // While a button is held the pointer is ours (a drag), wherever it goes,
    // unless a grab starts or ends with the button still down (another client
    // took the pointer, or the window stopped being viewable): then the
    // release goes elsewhere.
    static void translate_leave(const XCrossingEvent& e, std::vector<ShellEvent>& out) {
        const bool button_held = (e.state & kAnyButtonMask) != 0;
        if (!button_held)
            out.push_back({.kind = ShellEvent::Kind::PointerLeave});
        else if (e.mode == NotifyGrab || e.mode == NotifyUngrab)
            out.push_back({.kind = ShellEvent::Kind::CaptureLost});
    }

    void translate_button(const XButtonEvent& e, std::vector<ShellEvent>& out) {
        const bool down = e.type == ButtonPress;
        const Modifiers mods = modifiers_of(e.state);
        const float x = float(e.x), y = float(e.y);
        switch (e.button) {
            case Button1: case Button2: case Button3: {
                static constexpr MouseButton kButtons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right};
                if (down) XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
                out.push_back({.kind = ShellEvent::Kind::Button, .modifiers = mods, .x = x, .y = y,
                               .button = kButtons[e.button - Button1], .down = down});
                break;
            }
            // Wheel notches arrive as presses of buttons 4 to 7, one per notch.
            case Button4: case Button5:
                if (down) out.push_back({.kind = ShellEvent::Kind::Wheel, .modifiers = mods,
                                         .y = e.button == Button4 ? 1.0f : -1.0f});
                break;
            case 6: case 7:
                if (down) out.push_back({.kind = ShellEvent::Kind::Wheel, .modifiers = mods,
                                         .x = e.button == 6 ? 1.0f : -1.0f});
                break;
            default:
                break;
        }
    }

    void translate_key(XKeyEvent& e, std::vector<ShellEvent>& out) {
        std::array<char, 16> text{};
        KeySym sym = NoSymbol;
        const int length = XLookupString(&e, text.data(), int(text.size()), &sym, nullptr);
        const Modifiers mods = modifiers_after_key(e, sym);
        const bool down = e.type == KeyPress;
        if (const std::optional<Key> key = key_of(sym)) {
            out.push_back({.kind = ShellEvent::Kind::KeyChange, .modifiers = mods, .down = down, .key = *key});
        } else {
            // A modifier alone still changes what the editor sees (Shift for fine drags).
            out.push_back({.kind = ShellEvent::Kind::Modifiers, .modifiers = mods});
        }
        if (!down) return;
        for (int i = 0; i < length; ++i) {
            const auto latin1 = static_cast<unsigned char>(text[size_t(i)]);
            if (latin1 >= 0x20 && latin1 != 0x7f) {
                out.push_back({.kind = ShellEvent::Kind::Text, .modifiers = mods, .codepoint = latin1});
            }
        }
    }

    void close() {
        if (display_ == nullptr) return;
        if (context_ != nullptr) {
            if (glXGetCurrentContext() == context_) glXMakeCurrent(display_, None, nullptr);
            glXDestroyContext(display_, context_);
        }
        // A window its host already destroyed (with the host's own window) is
        // not destroyed twice.
        if (window_ != 0 && still_exists()) XDestroyWindow(display_, window_);
        if (colormap_ != 0) XFreeColormap(display_, colormap_);
        XCloseDisplay(display_);
        display_ = nullptr;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Colormap colormap_ = 0;
    GLXContext context_ = nullptr;
    WindowSize size_{0, 0};
    bool window_gone_ = false;
    SavedContext saved_;
};

}  // namespace

std::unique_ptr<WindowShell> open_window_shell(uintptr_t parent, WindowSize pixels, const char* title) {
    auto shell = std::make_unique<X11WindowShell>();
    if (!shell->open(static_cast<Window>(parent), pixels, title)) return nullptr;
    return shell;
}

}  // namespace fw::gui
