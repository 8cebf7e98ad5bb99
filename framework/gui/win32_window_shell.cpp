// The Win32/WGL window shell: a child window of the host's window (or a
// top-level one for tools and tests) with its own device context and OpenGL
// context. Input arrives as messages that the host's message loop dispatches
// to the window; they are queued as `ShellEvent`s, and the window's own
// 25 ms timer (and any queued input) wakes the owner to read them and draw.

#include "gui/window_shell.h"

#include <windows.h>
#include <windowsx.h>
// After windows.h, which it needs.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>

namespace fw::gui {

namespace {

constexpr UINT_PTR kFrameTimerId = 1;
constexpr UINT kFrameTimerMs = 25;
// Posted to the window itself when input waits, so the owner reads it from
// the message loop rather than from inside another window call.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr BYTE kColourBits = 32;
constexpr BYTE kAlphaBits = 8;
constexpr float kWheelNotch = float(WHEEL_DELTA);  // 120 per notch
constexpr LPARAM kExtendedKeyBit = LPARAM(1) << 24;
constexpr size_t kBytesPerPixel = 4;

// The lowest OpenGL the toolkit's renderers draw with.
constexpr GlVersion kLowestGl{2, 1};
// The message's colour on the editor's dark background.
constexpr COLORREF kMessageText = RGB(0xD0, 0xD4, 0xDC);

// The system's pointer for each of the toolkit's shapes: IDC_ARROW, IDC_IBEAM,
// IDC_SIZEALL, IDC_SIZENS, IDC_SIZEWE, IDC_SIZENESW, IDC_SIZENWSE, IDC_HAND, IDC_NO.
constexpr std::array<WORD, size_t(PointerShape::Count)> kCursorIds{32512, 32513, 32646, 32645, 32644,
                                                                    32643, 32642, 32649, 32648};

COLORREF colour_of(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

GlVersion parse_gl_version(const char* text) {
    GlVersion version;
    if (text == nullptr || std::sscanf(text, "%d.%d", &version.major, &version.minor) != 2) return {};
    return version;
}

bool key_held(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

Modifiers current_modifiers() { return {key_held(VK_SHIFT), key_held(VK_CONTROL), key_held(VK_MENU)}; }

std::optional<Key> key_of(WPARAM virtual_key, LPARAM flags) {
    switch (virtual_key) {
        case VK_TAB: return Key::Tab;
        case VK_LEFT: return Key::Left;
        case VK_RIGHT: return Key::Right;
        case VK_UP: return Key::Up;
        case VK_DOWN: return Key::Down;
        case VK_PRIOR: return Key::PageUp;
        case VK_NEXT: return Key::PageDown;
        case VK_HOME: return Key::Home;
        case VK_END: return Key::End;
        case VK_INSERT: return Key::Insert;
        case VK_DELETE: return Key::Delete;
        case VK_BACK: return Key::Backspace;
        case VK_SPACE: return Key::Space;
        case VK_RETURN: return (flags & kExtendedKeyBit) != 0 ? Key::KeypadEnter : Key::Enter;
        case VK_ESCAPE: return Key::Escape;
        case 'A': return Key::A;
        case 'C': return Key::C;
        case 'V': return Key::V;
        case 'X': return Key::X;
        case 'Y': return Key::Y;
        case 'Z': return Key::Z;
        default: return std::nullopt;
    }
}

HMODULE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

// One window class per loaded module (the name carries the module's address,
// so two plug-ins built on this shell never share one), registered while any
// window of it exists and unregistered with the last, so that unloading the
// module leaves no class behind that points into it. GUI thread only.
class WindowClass {
public:
    static const wchar_t* acquire(WNDPROC procedure) {
        WindowClass& c = instance();
        if (c.users_ == 0 && !c.register_class(procedure)) return nullptr;
        ++c.users_;
        return c.name_.c_str();
    }
    static void release() {
        WindowClass& c = instance();
        if (c.users_ == 0 || --c.users_ > 0) return;
        UnregisterClassW(c.name_.c_str(), this_module());
    }

private:
    static WindowClass& instance() {
        static WindowClass c;
        return c;
    }
    WindowClass() {
        std::array<wchar_t, 64> name{};
        std::swprintf(name.data(), name.size(), L"fw_gui_shell_%p", static_cast<void*>(this_module()));
        name_ = name.data();
    }
    bool register_class(WNDPROC procedure) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_OWNDC;  // one device context for the OpenGL context's lifetime
        wc.lpfnWndProc = procedure;
        wc.hInstance = this_module();
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.lpszClassName = name_.c_str();
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    std::wstring name_;
    int users_ = 0;
};

std::wstring widen(const char* text) {
    std::wstring out;
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1) return out;
    out.resize(size_t(length));
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
    out.pop_back();  // the terminator
    return out;
}

class Win32WindowShell final : public WindowShell {
public:
    ~Win32WindowShell() override { close(); }

    // Hidden until the owner's first complete frame; the window class
    // leaves the erasing to us, with the editor's background.
    bool open(HWND parent, WindowSize pixels, const char* title, uint32_t background) {
        if (parent != nullptr && IsWindow(parent) == FALSE) return false;  // a stale handle from the host
        const wchar_t* class_name = WindowClass::acquire(&Win32WindowShell::procedure);
        if (class_name == nullptr) return false;
        class_acquired_ = true;
        class_name_ = class_name;
        background_ = CreateSolidBrush(colour_of(background));
        size_ = {std::max(pixels.width, 1u), std::max(pixels.height, 1u)};
        if (!create_window(class_name, parent, size_, title)) return false;
        dc_ = GetDC(window_);
        if (dc_ == nullptr) return false;
        if (set_pixel_format(dc_)) create_context();
        SetTimer(window_, kFrameTimerId, kFrameTimerMs, nullptr);
        return true;
    }

    bool begin_drawing() override {
        if (window_gone_ || context_ == nullptr) return false;
        saved_ = {wglGetCurrentDC(), wglGetCurrentContext()};
        if (wglMakeCurrent(dc_, context_) != FALSE) return true;
        wglMakeCurrent(saved_.dc, saved_.context);
        return false;
    }

    void end_drawing(bool present) override {
        if (present && !window_gone_) SwapBuffers(dc_);
        wglMakeCurrent(saved_.dc, saved_.context);
        saved_ = {};
    }

    // The window went with the host's: a hidden spare window of our own
    // stands in, with the same pixel format.
    bool begin_release() override {
        if (context_ == nullptr) return false;
        if (!window_gone_) return begin_drawing();
        if (spare_ == nullptr) {
            spare_ = CreateWindowExW(0, class_name_, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, this_module(),
                                     nullptr);
            spare_dc_ = spare_ != nullptr ? GetDC(spare_) : nullptr;
            if (spare_dc_ == nullptr || !set_pixel_format(spare_dc_)) return false;
        }
        saved_ = {wglGetCurrentDC(), wglGetCurrentContext()};
        if (wglMakeCurrent(spare_dc_, context_) != FALSE) return true;
        wglMakeCurrent(saved_.dc, saved_.context);
        return false;
    }

    void draw_message(const char* text) override {
        if (window_gone_) return;
        message_ = widen(text);
        paint_message(dc_);
    }

    void resize(WindowSize pixels) override {
        pixels = {std::max(pixels.width, 1u), std::max(pixels.height, 1u)};
        if (window_gone_ || pixels == size_) return;
        size_ = pixels;
        const SIZE outer = outer_size(pixels);
        SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }

    WindowSize size() const override { return size_; }

    void set_visible(bool visible) override {
        if (!window_gone_) ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
    }

    bool still_exists() override {
        if (!window_gone_ && IsWindow(window_) == FALSE) window_gone_ = true;
        queued_.clear();
        return !window_gone_;
    }

    bool is_gone() const override { return window_gone_; }

    void set_pointer_shape(PointerShape shape) override {
        if (shape >= PointerShape::Count || shape == shape_) return;
        shape_ = shape;
        // The pointer over the window changes now, not at its next move.
        POINT at{};
        if (!window_gone_ && GetCursorPos(&at) != FALSE && WindowFromPoint(at) == window_) SetCursor(cursor());
    }

    void set_text_input(bool wanted) override {
        if (window_gone_ || wanted == text_input_) return;
        text_input_ = wanted;
        if (wanted) {
            const HWND focused = GetFocus();
            if (focused == window_) return;
            focus_before_ = focused;
            SetFocus(window_);
            return;
        }
        // Only a focus still ours is given back; the user may have moved it.
        if (GetFocus() != window_) return;
        SetFocus(focus_before_ != nullptr && IsWindow(focus_before_) != FALSE ? focus_before_ : GetParent(window_));
    }

    void poll_events(std::vector<ShellEvent>& out) override {
        out.insert(out.end(), queued_.begin(), queued_.end());
        queued_.clear();
    }

    void set_wake(std::function<void()> wake) override { wake_ = std::move(wake); }

    int event_fd() const override { return -1; }
    uintptr_t native_window() const override { return reinterpret_cast<uintptr_t>(window_); }
    GlVersion gl_version() const override { return context_ != nullptr ? gl_version_ : GlVersion{}; }

private:
    struct SavedContext {
        HDC dc = nullptr;
        HGLRC context = nullptr;
    };

    DWORD style() const {
        return top_level_ ? WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN
                          : WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    }

    // The window's full size for a client area of `pixels` (a top-level
    // window adds its frame and caption).
    SIZE outer_size(WindowSize pixels) const {
        RECT rect{0, 0, LONG(pixels.width), LONG(pixels.height)};
        if (top_level_) AdjustWindowRectEx(&rect, style(), FALSE, 0);
        return {rect.right - rect.left, rect.bottom - rect.top};
    }

    bool create_window(const wchar_t* class_name, HWND parent, WindowSize pixels, const char* title) {
        top_level_ = parent == nullptr;
        const SIZE outer = outer_size(pixels);
        const int position = top_level_ ? CW_USEDEFAULT : 0;
        window_ = CreateWindowExW(0, class_name, widen(title).c_str(), style(), position, position, outer.cx,
                                  outer.cy, parent, nullptr, this_module(), this);
        return window_ != nullptr;
    }

    // A context the toolkit cannot draw with counts as none: the window
    // then shows a message instead.
    void create_context() {
        context_ = wglCreateContext(dc_);
        if (context_ == nullptr) return;
        const SavedContext saved{wglGetCurrentDC(), wglGetCurrentContext()};
        if (wglMakeCurrent(dc_, context_) != FALSE) {
            gl_version_ = parse_gl_version(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
            never_wait_for_vertical_blank();
        }
        wglMakeCurrent(saved.dc, saved.context);
        if (!gl_version_.at_least(kLowestGl.major, kLowestGl.minor)) {
            wglDeleteContext(context_);
            context_ = nullptr;
        }
    }

    // A swap must never hold the host's GUI thread until the next refresh.
    static void never_wait_for_vertical_blank() {
        using SwapInterval = BOOL(WINAPI*)(int);
        const auto set = reinterpret_cast<SwapInterval>(
            reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
        if (set != nullptr) set(0);
    }

    HCURSOR cursor() const { return LoadCursorW(nullptr, MAKEINTRESOURCEW(kCursorIds[size_t(shape_)])); }

    bool set_pixel_format(HDC dc) {
        PIXELFORMATDESCRIPTOR wanted{};
        wanted.nSize = sizeof wanted;
        wanted.nVersion = 1;
        // Swap by copy, so the back buffer still holds the last frame for WM_PRINTCLIENT.
        wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_SWAP_COPY;
        wanted.iPixelType = PFD_TYPE_RGBA;
        wanted.cColorBits = kColourBits;
        wanted.cAlphaBits = kAlphaBits;
        wanted.iLayerType = PFD_MAIN_PLANE;
        const int format = ChoosePixelFormat(dc, &wanted);
        return format != 0 && SetPixelFormat(dc, format, &wanted) != FALSE;
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* shell = reinterpret_cast<Win32WindowShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (shell != nullptr) {
            if (const std::optional<LRESULT> handled = shell->handle(message, wparam, lparam)) return *handled;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
            case WM_TIMER:
                if (wparam != kFrameTimerId) return std::nullopt;
                wake();
                return 0;
            case kWakeMessage:
                wake_posted_ = false;
                wake();
                return 0;
            case WM_MOUSEMOVE:
                pointer_moved(lparam);
                return 0;
            case WM_MOUSELEAVE:
                tracking_leave_ = false;
                if (!any_button_held()) queue({.kind = ShellEvent::Kind::PointerLeave});
                return 0;
            case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: button(MouseButton::Left, true, lparam); return 0;
            case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: button(MouseButton::Right, true, lparam); return 0;
            case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: button(MouseButton::Middle, true, lparam); return 0;
            case WM_LBUTTONUP: button(MouseButton::Left, false, lparam); return 0;
            case WM_RBUTTONUP: button(MouseButton::Right, false, lparam); return 0;
            case WM_MBUTTONUP: button(MouseButton::Middle, false, lparam); return 0;
            case WM_MOUSEWHEEL:
                queue({.kind = ShellEvent::Kind::Wheel, .modifiers = current_modifiers(),
                       .y = float(GET_WHEEL_DELTA_WPARAM(wparam)) / kWheelNotch});
                return 0;
            case WM_MOUSEHWHEEL:
                // Windows counts tilting right as positive; the shell, left.
                queue({.kind = ShellEvent::Kind::Wheel, .modifiers = current_modifiers(),
                       .x = -float(GET_WHEEL_DELTA_WPARAM(wparam)) / kWheelNotch});
                return 0;
            case WM_KEYDOWN: case WM_SYSKEYDOWN: key(wparam, lparam, true); return std::nullopt;
            case WM_KEYUP: case WM_SYSKEYUP: key(wparam, lparam, false); return std::nullopt;
            case WM_CHAR: text(wparam); return 0;
            case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
            case WM_KILLFOCUS: queue({.kind = ShellEvent::Kind::FocusLost}); return 0;
            case WM_CAPTURECHANGED: capture_changed(reinterpret_cast<HWND>(lparam)); return 0;
            case WM_SIZE: resized(lparam); return 0;
            case WM_PAINT: painted(); return 0;
            case WM_ERASEBKGND: erase(reinterpret_cast<HDC>(wparam)); return 1;
            case WM_SETCURSOR:
                if (LOWORD(lparam) != HTCLIENT) return std::nullopt;
                SetCursor(cursor());
                return TRUE;
            case WM_PRINTCLIENT: print_to(reinterpret_cast<HDC>(wparam)); return 0;
            case WM_DESTROY: gone(); return 0;
            case WM_NCDESTROY: SetWindowLongPtrW(window_, GWLP_USERDATA, 0); return std::nullopt;
            default: return std::nullopt;
        }
    }

    void paint_message(HDC dc) const {
        RECT client{0, 0, LONG(size_.width), LONG(size_.height)};
        FillRect(dc, &client, background_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kMessageText);
        const HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, message_.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, previous);
    }

    // Until the first frame, and wherever OpenGL has not drawn yet.
    void erase(HDC dc) {
        RECT client{};
        GetClientRect(window_, &client);
        FillRect(dc, &client, background_);
    }

    void queue(ShellEvent event) {
        queued_.push_back(event);
        if (!wake_posted_ && PostMessageW(window_, kWakeMessage, 0, 0) != FALSE) wake_posted_ = true;
    }

    // The owner reads the queue and draws; a wake while one runs (a window
    // call made while drawing dispatches a message) waits for the next.
    void wake() {
        if (!wake_ || waking_) return;
        waking_ = true;
        wake_();
        waking_ = false;
    }

    bool any_button_held() const { return buttons_held_ != 0; }

    void pointer_moved(LPARAM lparam) {
        if (!tracking_leave_) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window_, 0};
            tracking_leave_ = TrackMouseEvent(&track) != FALSE;
        }
        queue({.kind = ShellEvent::Kind::PointerMove, .modifiers = current_modifiers(),
               .x = float(GET_X_LPARAM(lparam)), .y = float(GET_Y_LPARAM(lparam))});
    }

    // A press takes the pointer (a drag goes on outside the window) until
    // every button is up again, but never the keyboard focus: that stays the
    // host's, for its own shortcuts.
    void button(MouseButton which, bool down, LPARAM lparam) {
        const unsigned bit = 1u << unsigned(which);
        if (down) {
            if (!any_button_held()) SetCapture(window_);
            buttons_held_ |= bit;
        } else {
            buttons_held_ &= ~bit;
            if (!any_button_held() && GetCapture() == window_) ReleaseCapture();
        }
        queue({.kind = ShellEvent::Kind::Button, .modifiers = current_modifiers(),
               .x = float(GET_X_LPARAM(lparam)), .y = float(GET_Y_LPARAM(lparam)), .button = which, .down = down});
    }

    // Another window took the pointer while a button was held: no release
    // will come here, so the drag ends now.
    void capture_changed(HWND taker) {
        if (taker == window_ || !any_button_held()) return;
        buttons_held_ = 0;
        queue({.kind = ShellEvent::Kind::CaptureLost});
    }

    void key(WPARAM virtual_key, LPARAM flags, bool down) {
        if (const std::optional<Key> k = key_of(virtual_key, flags)) {
            queue({.kind = ShellEvent::Kind::KeyChange, .modifiers = current_modifiers(), .down = down, .key = *k});
        } else {
            // A modifier alone still changes what the editor sees (Shift for fine drags).
            queue({.kind = ShellEvent::Kind::Modifiers, .modifiers = current_modifiers()});
        }
    }

    // WM_CHAR carries UTF-16 units: a character beyond the first plane comes
    // as two, high surrogate first.
    void text(WPARAM unit) {
        constexpr uint32_t kFirstHigh = 0xD800, kFirstLow = 0xDC00, kPastLow = 0xE000, kSpace = 0x20, kDel = 0x7F;
        const auto u = uint32_t(unit);
        if (u >= kFirstHigh && u < kFirstLow) {
            high_surrogate_ = u;
            return;
        }
        uint32_t codepoint = u;
        if (u >= kFirstLow && u < kPastLow) {
            if (high_surrogate_ == 0) return;
            codepoint = 0x10000 + ((high_surrogate_ - kFirstHigh) << 10) + (u - kFirstLow);
        }
        high_surrogate_ = 0;
        if (codepoint >= kSpace && codepoint != kDel) {
            queue({.kind = ShellEvent::Kind::Text, .modifiers = current_modifiers(), .codepoint = codepoint});
        }
    }

    void resized(LPARAM lparam) {
        const WindowSize now{uint32_t(LOWORD(lparam)), uint32_t(HIWORD(lparam))};
        if (now == size_ || now.width == 0 || now.height == 0) return;  // ours, or minimised
        size_ = now;
        queue({.kind = ShellEvent::Kind::Resize, .size = now});
    }

    void painted() {
        PAINTSTRUCT paint;
        BeginPaint(window_, &paint);
        EndPaint(window_, &paint);
        queue({.kind = ShellEvent::Kind::Exposed});
    }

    // PrintWindow and WM_PRINT (thumbnails, screenshots): OpenGL's pixels are
    // not GDI's, so the last frame shown is read back from the back buffer
    // (swapped by copy) and copied into the DC.
    void print_to(HDC target) {
        if (target != nullptr && context_ == nullptr) paint_message(target);
        if (target == nullptr || !begin_drawing()) return;
        std::vector<uint8_t> bgra(size_t(size_.width) * size_.height * kBytesPerPixel);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, GLsizei(size_.width), GLsizei(size_.height), GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra.data());
        end_drawing(false);
        BITMAPINFO info{};
        // A positive height: rows bottom-up, as OpenGL reads them.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), LONG(size_.width), LONG(size_.height), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        SetDIBitsToDevice(target, 0, 0, size_.width, size_.height, 0, 0, 0, size_.height, bgra.data(), &info,
                          DIB_RGB_COLORS);
    }

    // The host destroyed its window, and ours with it.
    void gone() {
        KillTimer(window_, kFrameTimerId);
        window_gone_ = true;
    }

    void close() {
        if (context_ != nullptr) {
            if (wglGetCurrentContext() == context_) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context_);
        }
        if (window_ != nullptr && still_exists()) {
            if (dc_ != nullptr) ReleaseDC(window_, dc_);
            DestroyWindow(window_);
        }
        if (spare_ != nullptr) {
            if (spare_dc_ != nullptr) ReleaseDC(spare_, spare_dc_);
            DestroyWindow(spare_);
        }
        if (background_ != nullptr) DeleteObject(background_);
        if (class_acquired_) WindowClass::release();
        window_ = nullptr;
        class_acquired_ = false;
    }

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
    GlVersion gl_version_;
    const wchar_t* class_name_ = nullptr;
    HBRUSH background_ = nullptr;
    HWND spare_ = nullptr;  // stands in for a window that is gone, to free GL objects
    HDC spare_dc_ = nullptr;
    PointerShape shape_ = PointerShape::Arrow;
    bool text_input_ = false;
    HWND focus_before_ = nullptr;
    std::wstring message_;  // shown instead of frames where OpenGL cannot draw
    bool top_level_ = false;
    bool class_acquired_ = false;
    bool window_gone_ = false;
    bool wake_posted_ = false;
    bool waking_ = false;
    bool tracking_leave_ = false;
    unsigned buttons_held_ = 0;
    uint32_t high_surrogate_ = 0;
    WindowSize size_{0, 0};
    std::vector<ShellEvent> queued_;
    std::function<void()> wake_;
    SavedContext saved_;
};

}  // namespace

std::unique_ptr<WindowShell> open_window_shell(uintptr_t parent, WindowSize pixels, const char* title,
                                               uint32_t background) {
    auto shell = std::make_unique<Win32WindowShell>();
    if (!shell->open(reinterpret_cast<HWND>(parent), pixels, title, background)) return nullptr;
    return shell;
}

}  // namespace fw::gui
