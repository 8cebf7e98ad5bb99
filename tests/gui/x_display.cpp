#include "x_display.h"

#include <GL/glx.h>
#include <fcntl.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace gui_test {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

bool can_connect() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    XCloseDisplay(d);
    return true;
}

// Xvfb picks a free display number itself and writes it to -displayfd once
// it accepts connections; -noreset keeps it from restarting (and refusing
// connections) each time its last client leaves.
// Stopped when the program exits.
class XvfbServer {
public:
    ~XvfbServer() { stop(); }

    bool start() {
        if (access(kXvfb, X_OK) != 0) return false;
        int ready[2];
        if (pipe(ready) != 0) return false;
        const std::string fd = std::to_string(ready[1]);
        // Room for an editor at twice its default size.
        const char* argv[] = {kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset",
                              nullptr};
        // The server must not hold the test's output open: a runner that
        // waits for the output to close would otherwise wait for Xvfb too.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addclose(&files, ready[0]);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid_, kXvfb, &files, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&files);
        close(ready[1]);
        std::string number;
        char c;
        while (spawned == 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (spawned != 0 || number.empty()) {
            stop();
            return false;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return can_connect();
    }

private:
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    pid_t pid_ = 0;
};

// Mesa loads its GL driver with the first GLX connection and unloads it with
// the last; each unload strands the driver's own globals, which the leak
// checker would report among ours. One connection held for the program's
// life keeps the driver loaded.
void keep_gl_driver_loaded() {
    static Display* const held = XOpenDisplay(nullptr);
    if (held == nullptr) return;
    int count = 0;
    if (GLXFBConfig* configs = glXGetFBConfigs(held, DefaultScreen(held), &count)) XFree(configs);
}

}  // namespace

bool ensure_display(std::string& why_not) {
#ifdef VELTRANO_EMULATED_TESTS
    // Window tests wait a bounded time for frames, clicks and timers, which
    // Mesa's software renderer, itself emulated, does not always keep.
    why_not = "window tests do not run under emulation";
    return false;
#endif
    static const bool available = [] {
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr && *display != '\0') return can_connect();
        static XvfbServer server;
        return server.start();
    }();
    if (available) keep_gl_driver_loaded();
    if (!available) why_not = "no X display: DISPLAY is unset or unreachable and Xvfb could not start";
    return available;
}

}  // namespace gui_test
