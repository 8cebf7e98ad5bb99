// Debian's jalv hosts the bundle with its editor: a JACK server on the dummy
// driver, jalv.gtk3 on the test's display, and the editor's window found in
// jalv's window, saved as a PNG beside the test program and checked.

#include "display_fixture.h"
#include "lv2_host.h"

// After the test headers: Xlib's macros would clash with theirs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lv2_test {
namespace {

// A child process of the test's own, stopped (by its id) when it goes, and
// by the system should the test program end without its destructors.
class Child {
public:
    Child(std::vector<std::string> args, const std::vector<std::string>& extra_env) {
        std::vector<std::string> env = extra_env;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Waits for the program to end; true when it exited with status 0.
    bool succeeded() {
        int status = 0;
        const bool ended = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
};

// What a process that loads the plug-in needs in its environment: in
// sanitizer builds, the runtime the plug-in expects, loaded first.
std::vector<std::string> plugin_loader_env(std::vector<std::string> env) {
    std::istringstream words{std::string(VELTRANO_LV2_TOOL_ENV)};
    for (std::string word; words >> word;) env.push_back(word);
    return env;
}

struct Found {
    Window window = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, rows top first
};

std::vector<uint32_t> grab(Display* display, Window window, const XWindowAttributes& a) {
    XImage* image = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// The editor: a mapped window of the default size showing a whole frame, the
// top bar's fill at the top and the footer's at the bottom (jalv may be
// caught mid-way through laying out its own window).
Found find_editor(Display* display, Window window) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable && a.width == 880 &&
        a.height == 500) {
        auto pixels = grab(display, window, a);
        if (!pixels.empty() && editor_test::pixel_at(pixels, 880, 4, 4) == editor_test::kTopBarFill &&
            editor_test::pixel_at(pixels, 880, 4, 495) == editor_test::kFooterFill)
            return {window, std::move(pixels)};
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return {};
    Found found;
    for (unsigned i = 0; i < count && found.window == 0; ++i) found = find_editor(display, children[i]);
    if (children != nullptr) XFree(children);
    return found;
}

class Jalv : public editor_test::DisplayTest {};

TEST_F(Jalv, LoadsThePluginWithItsEditor) {
    // jalv.gtk3 never opens its window with a sanitizer runtime preloaded:
    // the release build runs this test, and the sanitized build checks the
    // editor through lv2_editor_test.cpp.
    if (!plugin_loader_env({}).empty()) GTEST_SKIP() << "jalv does not start under a preloaded sanitizer runtime";
    const std::string server = "veltrano_test_" + std::to_string(getpid());
    Child jack({"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"}, {});
    ASSERT_TRUE(jack.running()) << "jackd (Debian's jackd2) is needed";
    // However long a loaded machine takes to start the server.
    ASSERT_TRUE(Child({"jack_wait", "-s", server, "-w", "-t", "20"}, {}).succeeded()) << "jackd did not start";
    Child jalv({"jalv.gtk3", "-c", "thresh=-30", kPluginUri},
               plugin_loader_env({"LV2_PATH=" VELTRANO_LV2_DIR, "JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1"}));

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Found editor;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (editor.window == 0 && std::chrono::steady_clock::now() < deadline && jalv.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        editor = find_editor(display, DefaultRootWindow(display));
    }
    XCloseDisplay(display);
    ASSERT_NE(editor.window, 0u) << "jalv showed no complete editor";

    std::vector<uint8_t> rgb;
    for (uint32_t p : editor.pixels) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    EXPECT_TRUE(stbi_write_png(VELTRANO_JALV_SCREENSHOT, 880, 500, 3, rgb.data(), 880 * 3));
    EXPECT_TRUE(jalv.running()) << "jalv is still up with the editor open";
}

}  // namespace
}  // namespace lv2_test
