#include "gui/x_error_trap.h"

#include <X11/Xlib.h>

#include <atomic>

namespace fw::gui {

namespace {

// The connection trapped on this thread and its first error: Xlib calls the
// handler on the thread that reads the error, the one making the calls.
thread_local Display* t_trapped = nullptr;
thread_local int t_first_error = 0;
// The handler found when a trap began, for every other connection's errors
// on any thread (a host's own connection on its own threads).
std::atomic<XErrorHandler> g_passed_on{nullptr};

int on_error(Display* display, XErrorEvent* event) {
    if (display == t_trapped) {
        if (t_first_error == 0) t_first_error = event->error_code;
        return 0;
    }
    const XErrorHandler passed_on = g_passed_on.load();
    return passed_on != nullptr ? passed_on(display, event) : 0;
}

template <typename To, typename From>
To cast(From handler) {
    return reinterpret_cast<To>(handler);
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display)
    : display_(display), previous_handler_(nullptr), outer_display_(t_trapped), outer_error_(t_first_error) {
    const XErrorHandler previous = XSetErrorHandler(&on_error);
    previous_handler_ = cast<AnyHandler>(previous);
    if (previous != &on_error) g_passed_on.store(previous);
    t_trapped = display;
    t_first_error = 0;
}

XErrorTrap::~XErrorTrap() {
    if (display_ != nullptr) XSync(display_, False);
    // A handler someone else installed meanwhile stays; only ours goes.
    const XErrorHandler current = XSetErrorHandler(cast<XErrorHandler>(previous_handler_));
    if (current != &on_error) XSetErrorHandler(current);
    // An error inside a trap nested in one of the same connection is the outer one's too.
    const int inner_error = t_first_error;
    t_trapped = outer_display_;
    t_first_error = outer_error_ != 0 || outer_display_ != display_ ? outer_error_ : inner_error;
}

int XErrorTrap::sync() {
    if (display_ != nullptr) XSync(display_, False);
    return t_first_error;
}

}  // namespace fw::gui
