#include "host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace editor_test {
namespace {

// Bits below the mask's lowest set bit, to bring a channel down to 0..255.
uint32_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    return uint32_t(value * 255u / max);
}

using ErrorHandler = int (*)(Display*, XErrorEvent*);
ErrorHandler g_replaced = nullptr;
int g_errors_seen = 0;

int count_error(Display*, XErrorEvent*) {
    ++g_errors_seen;
    return 0;
}

}  // namespace

HostErrorHandler::HostErrorHandler() {
    g_errors_seen = 0;
    g_replaced = XSetErrorHandler(&count_error);
}

HostErrorHandler::~HostErrorHandler() { XSetErrorHandler(g_replaced); }

bool HostErrorHandler::still_installed() const {
    const ErrorHandler current = XSetErrorHandler(&count_error);
    return current == &count_error;
}

int HostErrorHandler::errors_seen() const { return g_errors_seen; }

ParentWindow::ParentWindow(PixelSize size) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) throw std::runtime_error("no X display");
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, size.width, size.height, 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
}

ParentWindow::~ParentWindow() {
    destroy();
    XCloseDisplay(display_);
}

void ParentWindow::destroy() {
    if (window_ == 0) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
}

void ParentWindow::raise() const {
    XRaiseWindow(display_, window_);
    XSync(display_, False);
}

void ParentWindow::focus() const {
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

unsigned long ParentWindow::focused_window() const {
    Window focused = 0;
    int revert_to = 0;
    XGetInputFocus(display_, &focused, &revert_to);
    return focused;
}

unsigned long ParentWindow::editor_window() const {
    if (window_ == 0) return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XSync(display_, False);
    if (!XQueryTree(display_, window_, &root, &parent, &children, &count)) return 0;
    const Window child = count == 1 ? children[0] : 0;
    if (children != nullptr) XFree(children);
    return child;
}

std::optional<PixelSize> ParentWindow::editor_size() const {
    const Window child = editor_window();
    if (child == 0) return std::nullopt;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, child, &attributes);
    return PixelSize{uint32_t(attributes.width), uint32_t(attributes.height)};
}

std::vector<uint32_t> ParentWindow::editor_pixels() const {
    const Window child = editor_window();
    if (child == 0) return {};
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, child, &attributes);
    XImage* image =
        XGetImage(display_, child, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    const Visual& visual = *attributes.visual;
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(attributes.width) * size_t(attributes.height));
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            pixels.push_back(channel(p, visual.red_mask) << 16 | channel(p, visual.green_mask) << 8 |
                             channel(p, visual.blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

void ParentWindow::press(int x, int y) const { send_pointer(ButtonPress, x, y, 0); }
void ParentWindow::drag_to(int x, int y) const { send_pointer(MotionNotify, x, y, Button1Mask); }
void ParentWindow::release(int x, int y) const { send_pointer(ButtonRelease, x, y, Button1Mask); }

void ParentWindow::tap_key(unsigned long keysym, unsigned state) const {
    send_key(KeyPress, keysym, state);
    send_key(KeyRelease, keysym, state);
}

void ParentWindow::send_key(int type, unsigned long keysym, unsigned state) const {
    const Window child = editor_window();
    if (child == 0) return;
    XEvent event{};
    event.xkey = {.type = type, .serial = 0, .send_event = True, .display = display_, .window = child,
                  .root = DefaultRootWindow(display_), .subwindow = 0, .time = CurrentTime, .x = 0, .y = 0,
                  .x_root = 0, .y_root = 0, .state = state, .keycode = XKeysymToKeycode(display_, keysym),
                  .same_screen = True};
    XSendEvent(display_, child, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    XSync(display_, False);
}

void ParentWindow::send_pointer(int type, int x, int y, unsigned state) const {
    const Window child = editor_window();
    if (child == 0) return;
    XEvent event{};
    long mask = PointerMotionMask;
    if (type == MotionNotify) {
        event.xmotion = {.type = MotionNotify, .serial = 0, .send_event = True, .display = display_, .window = child,
                         .root = DefaultRootWindow(display_), .subwindow = 0, .time = CurrentTime, .x = x, .y = y,
                         .x_root = x, .y_root = y, .state = state, .is_hint = NotifyNormal, .same_screen = True};
    } else {
        mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        event.xbutton = {.type = type, .serial = 0, .send_event = True, .display = display_, .window = child,
                         .root = DefaultRootWindow(display_), .subwindow = 0, .time = CurrentTime, .x = x, .y = y,
                         .x_root = x, .y_root = y, .state = state, .button = Button1, .same_screen = True};
    }
    XSendEvent(display_, child, False, mask, &event);
    XSync(display_, False);
}

}  // namespace editor_test
