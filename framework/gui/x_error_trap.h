#pragma once
// Xlib reports protocol errors to one handler for the whole process, and its
// default handler ends the process: a window that vanished under the editor
// would take the host with it. A trap catches the errors of one connection
// (the editor's own) for the scope of some calls and passes every other
// connection's errors on to the handler it found; when the scope ends it
// waits for the server's answers and puts that handler back. No handler of
// ours stays installed between the editor's calls.

struct _XDisplay;

namespace fw::gui {

class XErrorTrap {
public:
    explicit XErrorTrap(_XDisplay* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has answered every request so far; the first
    // error code caught since the trap began (0: none).
    int sync();
    // The connection was just closed: nothing is left to wait for.
    void connection_closed() { display_ = nullptr; }

private:
    // Xlib's handler type, kept opaque here.
    using AnyHandler = void (*)();

    _XDisplay* display_;
    AnyHandler previous_handler_;
    // What the trap this one nests in had set up, on this thread.
    _XDisplay* outer_display_;
    int outer_error_;
};

}  // namespace fw::gui
