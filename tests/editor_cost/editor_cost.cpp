// What an open editor costs its host, measured the way a host runs it: the
// built plug-in through its CLAP entry point, embedded in an X11 window (a
// private Xvfb when no display is set, with whatever OpenGL the machine has,
// Mesa's software renderer there), the host's 25 ms timer and descriptor
// dispatch on this thread, and in "playing" an audio thread processing
// program material in real time, optionally beside host threads that keep
// cores busy (other tracks, disk, the host's own drawing). Not a test: it
// prints figures.
//
//   editor_cost [seconds per run, default 10]
//
// Per run: frames presented a second (every buffer swap or partial copy the
// editor makes is counted here, where the host process's own GLX functions
// stand in front of the driver's); the editor's CPU as a percentage of one core (the whole
// process, the GL driver's threads included, less the audio thread and the
// busy host threads); the timer callback's mean and 95th-percentile
// duration. The editor closed is the baseline.

#include <GL/glx.h>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clap_gui_host.h"
#include "host_window.h"
#include "x_display.h"

namespace {

std::atomic<uint64_t> g_swaps{0};
// A frame shown in parts (a software renderer showing only what changed)
// is a run of copies between two changes of the current context.
bool g_copied_since_make_current = false;

template <typename Function>
Function driver_function(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using GetProcAddress = __GLXextFuncPtr (*)(const GLubyte*);
using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

void counted_copy_sub_buffer(Display* display, GLXDrawable drawable, int x, int y, int width, int height) {
    static const auto driver = reinterpret_cast<CopySubBuffer>(driver_function<GetProcAddress>("glXGetProcAddressARB")(
        reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    if (!g_copied_since_make_current) g_swaps.fetch_add(1, std::memory_order_relaxed);
    g_copied_since_make_current = true;
    if (driver != nullptr) driver(display, drawable, x, y, width, height);
}

}  // namespace

// Every frame the editor shows passes here on its way to the driver: whole
// (a swap) or in parts (copies of parts of the back buffer).
extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static const auto driver = driver_function<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
    g_swaps.fetch_add(1, std::memory_order_relaxed);
    if (driver != nullptr) driver(display, drawable);
}

extern "C" __attribute__((visibility("default"))) Bool glXMakeCurrent(Display* display, GLXDrawable drawable,
                                                                      GLXContext context) {
    static const auto driver = driver_function<Bool (*)(Display*, GLXDrawable, GLXContext)>("glXMakeCurrent");
    g_copied_since_make_current = false;
    return driver(display, drawable, context);
}

extern "C" __attribute__((visibility("default"))) __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) {
    static const auto driver = driver_function<GetProcAddress>("glXGetProcAddressARB");
    if (std::strcmp(reinterpret_cast<const char*>(name), "glXCopySubBufferMESA") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(&counted_copy_sub_buffer);
    return driver(name);
}

namespace {

using Clock = std::chrono::steady_clock;
using editor_test::ClapGuiInstance;

constexpr auto kTimerPeriod = std::chrono::milliseconds(25);
constexpr uint32_t kBlockFrames = 512;
constexpr editor_test::PixelSize kEditorPoints{880, 500};

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double thread_cpu_seconds(std::thread& thread) {
    clockid_t clock{};
    timespec t{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &t) != 0) return 0.0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Drum-like program material: decaying bursts of two tones, four a second.
void fill_material(clap_test::AudioBlock& block, uint64_t start) {
    for (size_t c = 0; c < block.input.size(); ++c)
        for (uint32_t i = 0; i < block.frames; ++i) {
            const double t = double(start + i) / ClapGuiInstance::kSampleRate;
            const double envelope = std::exp(-12.0 * std::fmod(t, 0.25));
            block.input[c][i] = float(envelope * (0.7 * std::sin(2 * M_PI * 110.0 * t) +
                                                  0.2 * std::sin(2 * M_PI * 2500.0 * t + double(c))));
        }
}

// Threads of the host's own that are not the editor's: their CPU is taken
// out of the editor's figure.
class HostThreads {
public:
    ~HostThreads() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }
    // The host's audio thread: one block every block's duration.
    void start_audio(ClapGuiInstance& instance) {
        threads_.emplace_back([this, &instance] { play(instance); });
    }
    // A thread that keeps a core busy.
    void start_busy() {
        threads_.emplace_back([this] {
            volatile uint64_t spins = 0;
            while (!stop_) spins = spins + 1;
        });
    }
    double cpu_seconds() {
        double sum = 0.0;
        for (std::thread& t : threads_) sum += thread_cpu_seconds(t);
        return sum;
    }

private:
    void play(ClapGuiInstance& instance) {
        clap_test::AudioBlock block(kBlockFrames);
        clap_test::InputEvents none;
        clap_test::OutputEvents out;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(kBlockFrames / ClapGuiInstance::kSampleRate));
        uint64_t frames = 0;
        for (auto next = Clock::now(); !stop_; next += period) {
            fill_material(block, frames);
            instance.plugin->process(instance.plugin, &block.process(none.list(), out.list()));
            frames += kBlockFrames;
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

struct Figures {
    double frames_per_second = 0.0;
    double cpu_percent = 0.0;
    double mean_ms = 0.0;
    double p95_ms = 0.0;
    size_t ticks = 0;
};

// The host's GUI thread for `seconds`: timers every 25 ms, descriptors in between.
Figures run_gui_loop(ClapGuiInstance& instance, HostThreads& others, double seconds) {
    std::vector<double> durations;
    const double cpu_before = process_cpu_seconds() - others.cpu_seconds();
    const uint64_t swaps_before = g_swaps.load();
    const Clock::time_point start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (auto next = start + kTimerPeriod; next < end; next += kTimerPeriod) {
        // Until the tick: the editor's descriptor, as a host's event loop watches it.
        for (auto now = Clock::now(); now < next; now = Clock::now()) {
            const int wait_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
            bool dispatched = false;
            for (const int fd : instance.fds) {
                pollfd watched{fd, POLLIN, 0};
                if (poll(&watched, 1, std::max(wait_ms, 0)) > 0) {
                    instance.fd_support->on_fd(instance.plugin, fd, CLAP_POSIX_FD_READ);
                    dispatched = true;
                }
            }
            if (instance.fds.empty()) std::this_thread::sleep_until(next);
            if (!dispatched) break;
        }
        std::this_thread::sleep_until(next);
        const Clock::time_point before = Clock::now();
        instance.fire_timers();
        durations.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    Figures f;
    f.frames_per_second = double(g_swaps.load() - swaps_before) / wall;
    f.cpu_percent = 100.0 * (process_cpu_seconds() - others.cpu_seconds() - cpu_before) / wall;
    f.ticks = durations.size();
    if (!durations.empty()) {
        double sum = 0.0;
        for (const double d : durations) sum += d;
        f.mean_ms = sum / double(durations.size());
        std::sort(durations.begin(), durations.end());
        f.p95_ms = durations[std::min(durations.size() - 1, durations.size() * 95 / 100)];
    }
    return f;
}

void print(const std::string& run, const Figures& f) {
    std::printf("%-34s %5.1f frames/s   CPU %6.2f %% of a core   timer callback mean %6.3f ms  p95 %6.3f ms"
                "  (%zu ticks)\n",
                run.c_str(), f.frames_per_second, f.cpu_percent, f.mean_ms, f.p95_ms, f.ticks);
}

// The host's order, with its scale factor given before the window.
bool open_editor(ClapGuiInstance& instance, const editor_test::ParentWindow& parent, double scale) {
    if (!instance.gui->create(instance.plugin, CLAP_WINDOW_API_X11, false)) return false;
    instance.gui->set_scale(instance.plugin, scale);
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    return instance.gui->set_parent(instance.plugin, &window) && instance.gui->show(instance.plugin);
}

void measure_openings(ClapGuiInstance& instance, const editor_test::ParentWindow& parent) {
    constexpr int kOpenings = 10;
    std::vector<double> opening_ms;
    for (int i = 0; i < kOpenings; ++i) {
        const Clock::time_point before = Clock::now();
        if (!open_editor(instance, parent, 1.0)) return;
        opening_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        instance.close();
    }
    std::sort(opening_ms.begin(), opening_ms.end());
    std::printf("create to first complete frame on screen: median %.1f ms, max %.1f ms (%d openings)\n",
                opening_ms[opening_ms.size() / 2], opening_ms.back(), kOpenings);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0.0)) {
        std::fprintf(stderr, "usage: editor_cost [seconds per run]\n");
        return 2;
    }
    std::string why_not;
    if (!gui_test::ensure_display(why_not)) {
        std::fprintf(stderr, "%s\n", why_not.c_str());
        return 1;
    }
    ClapGuiInstance instance;
    instance.plugin->activate(instance.plugin, ClapGuiInstance::kSampleRate, 1, ClapGuiInstance::kMaxFrames);
    instance.plugin->start_processing(instance.plugin);
    {
        editor_test::ParentWindow parent(kEditorPoints);
        measure_openings(instance, parent);
        HostThreads none;
        if (!open_editor(instance, parent, 1.0)) {
            std::fprintf(stderr, "the editor did not open\n");
            return 1;
        }
        print("scale 1, open, idle", run_gui_loop(instance, none, seconds));
        instance.close();
    }
    for (const double scale : {1.0, 2.0}) {
        editor_test::ParentWindow parent({uint32_t(kEditorPoints.width * scale), uint32_t(kEditorPoints.height * scale)});
        if (!open_editor(instance, parent, scale)) {
            std::fprintf(stderr, "the editor did not open at scale %g\n", scale);
            return 1;
        }
        for (const int busy : {0, 4}) {
            HostThreads host;
            host.start_audio(instance);
            for (int i = 0; i < busy; ++i) host.start_busy();
            print("scale " + std::to_string(int(scale)) + ", playing, " + std::to_string(busy) + " busy threads",
                  run_gui_loop(instance, host, seconds));
        }
        instance.close();
    }
    {
        HostThreads host;
        host.start_audio(instance);
        print("closed, playing (baseline)", run_gui_loop(instance, host, seconds));
    }
    instance.plugin->stop_processing(instance.plugin);
    instance.plugin->deactivate(instance.plugin);
    return 0;
}
