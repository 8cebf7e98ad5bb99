// The X11/GLX window shell: a child window of the host's window (or a
// top-level one for tools), with its own connection to the X server so that
// several editors in one host process share no X or GL state.

// First, before the X11 headers define macros with common names.
#include "gui/window_shell.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "gui/x_error_trap.h"

namespace fw::gui {

namespace {

constexpr long kEventMask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                            ButtonReleaseMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                            LeaveWindowMask;
constexpr unsigned kAnyButtonMask = Button1Mask | Button2Mask | Button3Mask;

// The XEmbed flag a client sets so that embedding hosts map it.
constexpr long kXembedVersion = 0;
constexpr long kXembedMapped = 1;

// The lowest OpenGL the toolkit's renderers draw with.
constexpr GlVersion kLowestGl{2, 1};
// The message's colour on the editor's dark background.
constexpr uint32_t kMessageText = 0xD0D4DC;

// The X cursor font's shape for each of the toolkit's.
constexpr std::array<unsigned, size_t(PointerShape::Count)> kCursorGlyphs{
    XC_left_ptr, XC_xterm, XC_fleur, XC_sb_v_double_arrow, XC_sb_h_double_arrow,
    XC_bottom_left_corner, XC_bottom_right_corner, XC_hand2, XC_X_cursor};

// A 0xRRGGBB colour as a pixel of a true-colour visual.
unsigned long pixel_of(const Visual& visual, uint32_t rgb) {
    const auto channel = [](uint32_t value8, unsigned long mask) -> unsigned long {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        const unsigned long max = mask >> shift;
        return ((value8 * max + 127) / 255) << shift;
    };
    return channel((rgb >> 16) & 0xFF, visual.red_mask) | channel((rgb >> 8) & 0xFF, visual.green_mask) |
           channel(rgb & 0xFF, visual.blue_mask);
}

// "4.5 (Compatibility Profile) Mesa ..." and the like.
GlVersion parse_gl_version(const char* text) {
    GlVersion version;
    if (text == nullptr || std::sscanf(text, "%d.%d", &version.major, &version.minor) != 2) return {};
    return version;
}

WindowSize at_least_one_pixel(WindowSize pixels) {
    return {std::max(pixels.width, 1u), std::max(pixels.height, 1u)};
}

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

    bool open(Window parent, WindowSize pixels, const char* title, uint32_t background) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return false;
        XErrorTrap trap(display_);
        const bool top_level = parent == 0;
        parent_ = top_level ? DefaultRootWindow(display_) : parent;
        // A stale id from the host opens nothing.
        XWindowAttributes parent_attributes{};
        if (XGetWindowAttributes(display_, parent_, &parent_attributes) == 0 || trap.sync() != 0) return false;
        size_ = at_least_one_pixel(pixels);
        GLXFBConfig config{};
        XVisualInfo* visual = choose_config(config) ? glXGetVisualFromFBConfig(display_, config) : nullptr;
        if (visual != nullptr) {
            create_window(visual->visual, visual->depth, background);
            XFree(visual);
            create_context(config);
        } else {
            create_window(DefaultVisual(display_, DefaultScreen(display_)), CopyFromParent, background);
        }
        if (top_level) {
            XStoreName(display_, window_, title);
        } else {
            mark_embeddable();
        }
        return trap.sync() == 0;
    }

    bool begin_drawing() override {
        if (window_gone_ || context_ == nullptr) return false;
        trap_.emplace(display_);
        save_current_context();
        if (!glXMakeCurrent(display_, window_, context_)) {
            finish_drawing();
            return false;
        }
        follow_window_size();
        return true;
    }

    void end_drawing(bool present) override {
        if (!trap_) return;
        if (present && !window_gone_) {
            glXSwapBuffers(display_, window_);
            drawn_size_ = size_;
        }
        finish_drawing();
    }

    bool begin_release() override {
        if (context_ == nullptr) return false;
        if (!window_gone_) return begin_drawing();
        // The window went with the host's: a spare one of our own stands in.
        trap_.emplace(display_);
        save_current_context();
        if (spare_ == 0) {
            XSetWindowAttributes attributes{};
            attributes.colormap = colormap_;
            spare_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, depth_, InputOutput,
                                   visual_, CWColormap, &attributes);
        }
        if (glXMakeCurrent(display_, spare_, context_)) return true;
        finish_drawing();
        return false;
    }

    void draw_message(const char* text) override {
        if (window_gone_) return;
        XErrorTrap trap(display_);
        if (message_gc_ == nullptr) {
            message_gc_ = XCreateGC(display_, window_, 0, nullptr);
            message_font_ = XLoadQueryFont(display_, "fixed");
            if (message_font_ != nullptr) XSetFont(display_, message_gc_, message_font_->fid);
            XSetForeground(display_, message_gc_, pixel_of(*visual_, kMessageText));
        }
        XClearWindow(display_, window_);
        const int length = int(std::strlen(text));
        const int width = message_font_ != nullptr ? XTextWidth(message_font_, text, length) : 0;
        const int ascent = message_font_ != nullptr ? message_font_->ascent : 0;
        XDrawString(display_, window_, message_gc_, std::max(0, (int(size_.width) - width) / 2),
                    (int(size_.height) + ascent) / 2, text, length);
        note_errors(trap.sync());
    }

    void resize(WindowSize pixels) override {
        pixels = at_least_one_pixel(pixels);
        if (window_gone_ || pixels == size_) return;
        XErrorTrap trap(display_);
        XResizeWindow(display_, window_, pixels.width, pixels.height);
        size_ = pixels;
        note_errors(trap.sync());
    }

    WindowSize size() const override { return size_; }

    void set_visible(bool visible) override {
        if (window_gone_) return;
        XErrorTrap trap(display_);
        if (visible) {
            XMapWindow(display_, window_);
        } else {
            XUnmapWindow(display_, window_);
        }
        note_errors(trap.sync());
    }

    // Reading events sends no request, and every request of ours was
    // answered inside its own trap: no error can arrive here, so this runs
    // untrapped, without a round trip to the server on every tick.
    void poll_events(std::vector<ShellEvent>& out) override {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            translate(event, out);
        }
    }

    bool still_exists() override {
        if (!window_gone_) {
            XErrorTrap trap(display_);
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, window_, &attributes) == 0) window_gone_ = true;
            std::vector<ShellEvent> dropped;
            poll_events(dropped);
        }
        return !window_gone_;
    }

    bool is_gone() const override { return window_gone_; }

    void set_pointer_shape(PointerShape shape) override {
        if (window_gone_ || shape == shape_ || shape >= PointerShape::Count) return;
        XErrorTrap trap(display_);
        Cursor& cursor = cursors_[size_t(shape)];
        if (cursor == 0) cursor = XCreateFontCursor(display_, kCursorGlyphs[size_t(shape)]);
        XDefineCursor(display_, window_, cursor);
        shape_ = shape;
        note_errors(trap.sync());
    }

    void set_text_input(bool wanted) override {
        if (window_gone_ || wanted == text_input_) return;
        text_input_ = wanted;
        XErrorTrap trap(display_);
        Window focused = 0;
        int revert_to = 0;
        XGetInputFocus(display_, &focused, &revert_to);
        if (wanted) {
            if (focused == window_) return;
            focus_before_ = focused;
            revert_before_ = revert_to;
            XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
            return;
        }
        // Only a focus still ours is given back; the user may have moved it.
        if (focused != window_) return;
        XSetInputFocus(display_, focus_before_, revert_before_, CurrentTime);
        // The window that had it is gone: the host's window takes it.
        if (trap.sync() != 0) XSetInputFocus(display_, parent_, RevertToParent, CurrentTime);
    }

    int event_fd() const override { return ConnectionNumber(display_); }
    uintptr_t native_window() const override { return window_; }
    GlVersion gl_version() const override { return context_ != nullptr ? gl_version_ : GlVersion{}; }
    bool shows_parts() const override { return context_ != nullptr && copy_sub_buffer_ != nullptr; }

    void end_drawing_showing(const std::vector<PixelRect>& parts) override {
        if (!trap_) return;
        if (!window_gone_) {
            const int height = int(size_.height);
            for (const PixelRect& r : parts)
                copy_sub_buffer_(display_, window_, r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
            shown_by_copies_ = true;
        }
        finish_drawing();
    }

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

    // Unmapped: the owner shows it once its first complete frame is drawn.
    // Until then, and under every frame, the server fills it with the
    // editor's background.
    void create_window(Visual* visual, int depth, uint32_t background) {
        visual_ = visual;
        depth_ = depth;
        colormap_ = XCreateColormap(display_, parent_, visual, AllocNone);
        XSetWindowAttributes attributes{};
        attributes.colormap = colormap_;
        attributes.event_mask = kEventMask;
        attributes.background_pixel = pixel_of(*visual, background);
        attributes.border_pixel = 0;
        window_ = XCreateWindow(display_, parent_, 0, 0, size_.width, size_.height, 0, depth, InputOutput, visual,
                                CWColormap | CWEventMask | CWBackPixel | CWBorderPixel, &attributes);
    }

    // A context the toolkit cannot draw with counts as none: the window
    // then shows a message instead.
    void create_context(GLXFBConfig config) {
        context_ = glXCreateNewContext(display_, config, GLX_RGBA_TYPE, nullptr, True);
        if (context_ == nullptr) return;
        save_current_context();
        if (glXMakeCurrent(display_, window_, context_)) {
            gl_version_ = parse_gl_version(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
            never_wait_for_vertical_blank();
            find_copy_sub_buffer();
            drawn_size_ = size_;
        }
        restore_saved_context();
        if (!gl_version_.at_least(kLowestGl.major, kLowestGl.minor)) {
            glXDestroyContext(display_, context_);
            context_ = nullptr;
        }
    }

    // Mesa's software renderers give the drawable a new size only at a swap:
    // where frames are shown by copies, a window that changed size swaps
    // once before it is drawn (its whole picture is drawn then).
    void follow_window_size() {
        if (!shown_by_copies_ || size_ == drawn_size_) return;
        glXSwapBuffers(display_, window_);
        drawn_size_ = size_;
    }

    bool has_extension(const char* name) const {
        const char* extensions = glXQueryExtensionsString(display_, DefaultScreen(display_));
        return extensions != nullptr && std::strstr(extensions, name) != nullptr;
    }

    // Mesa's software renderers show a part of the back buffer without a swap.
    void find_copy_sub_buffer() {
        if (!has_extension("GLX_MESA_copy_sub_buffer")) return;
        copy_sub_buffer_ = reinterpret_cast<CopySubBuffer>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    }

    // A swap must never hold the host's GUI thread until the next refresh.
    void never_wait_for_vertical_blank() {
        const auto has = [this](const char* name) { return has_extension(name); };
        using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
        using SwapIntervalMesa = int (*)(unsigned);
        if (has("GLX_EXT_swap_control")) {
            const auto set = reinterpret_cast<SwapIntervalExt>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
            if (set != nullptr) set(display_, window_, 0);
        } else if (has("GLX_MESA_swap_control")) {
            const auto set = reinterpret_cast<SwapIntervalMesa>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
            if (set != nullptr) set(0);
        }
    }

    void save_current_context() {
        saved_ = {glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable(),
                  glXGetCurrentContext()};
    }

    // The caller's context (the host's, perhaps) goes back as it was.
    void restore_saved_context() {
        if (saved_.context != nullptr) {
            glXMakeContextCurrent(saved_.display, saved_.draw, saved_.read, saved_.context);
        } else {
            glXMakeCurrent(display_, None, nullptr);
        }
        saved_ = {};
    }

    void finish_drawing() {
        restore_saved_context();
        const int error = trap_->sync();
        trap_.reset();
        note_errors(error);
    }

    // An error on our window almost always means the host destroyed it
    // (with its own); the server says whether it is still there.
    void note_errors(int error) {
        if (error == 0 || window_gone_) return;
        XErrorTrap trap(display_);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window_, &attributes) == 0) window_gone_ = true;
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
        XErrorTrap trap(display_);
        if (context_ != nullptr) {
            if (glXGetCurrentContext() == context_) glXMakeCurrent(display_, None, nullptr);
            glXDestroyContext(display_, context_);
        }
        // A window its host already destroyed (with the host's own window) is
        // not destroyed twice.
        if (window_ != 0 && still_exists()) XDestroyWindow(display_, window_);
        if (spare_ != 0) XDestroyWindow(display_, spare_);
        for (const Cursor cursor : cursors_)
            if (cursor != 0) XFreeCursor(display_, cursor);
        if (message_font_ != nullptr) XFreeFont(display_, message_font_);
        if (message_gc_ != nullptr) XFreeGC(display_, message_gc_);
        if (colormap_ != 0) XFreeColormap(display_, colormap_);
        trap.sync();
        XCloseDisplay(display_);
        trap.connection_closed();
        display_ = nullptr;
    }

    using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

    Display* display_ = nullptr;
    Window parent_ = 0;
    Window window_ = 0;
    Window spare_ = 0;  // stands in for a window that is gone, to free GL objects
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Colormap colormap_ = 0;
    GLXContext context_ = nullptr;
    GlVersion gl_version_;
    CopySubBuffer copy_sub_buffer_ = nullptr;
    WindowSize drawn_size_{0, 0};  // the drawable's, where frames are shown by copies
    bool shown_by_copies_ = false;
    WindowSize size_{1, 1};
    bool window_gone_ = false;
    std::optional<XErrorTrap> trap_;  // while drawing
    SavedContext saved_;
    std::array<Cursor, size_t(PointerShape::Count)> cursors_{};
    PointerShape shape_ = PointerShape::Arrow;
    bool text_input_ = false;
    Window focus_before_ = PointerRoot;
    int revert_before_ = RevertToPointerRoot;
    GC message_gc_ = nullptr;
    XFontStruct* message_font_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowShell> open_window_shell(uintptr_t parent, WindowSize pixels, const char* title,
                                               uint32_t background) {
    auto shell = std::make_unique<X11WindowShell>();
    if (!shell->open(static_cast<Window>(parent), pixels, title, background)) return nullptr;
    return shell;
}

}  // namespace fw::gui
