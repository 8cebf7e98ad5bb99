// What an open editor costs its host, measured the way a host runs it: the
// built plug-in through its CLAP entry point, embedded in an X11 window (a
// private Xvfb when no display is set, with whatever OpenGL the machine has,
// Mesa's software renderer there), the host's 25 ms timer and descriptor
// dispatch on this thread, and in "playing" an audio thread processing
// program material in real time. Not a test: it prints figures.
//
//   editor_cost [seconds per run, default 20]
//
// Per run: CPU of the whole process (getrusage: every thread, the GL
// driver's included) as a percentage of one core, and the timer callback's
// mean and 95th-percentile duration. The editor closed is the baseline.

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "clap_gui_host.h"
#include "host_window.h"
#include "x_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using editor_test::ClapGuiInstance;

constexpr auto kTimerPeriod = std::chrono::milliseconds(25);
constexpr uint32_t kBlockFrames = 512;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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

// The host's audio thread: one block every block's duration.
class AudioThread {
public:
    explicit AudioThread(ClapGuiInstance& instance) : instance_(instance) {
        thread_ = std::thread([this] { run(); });
    }
    ~AudioThread() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        clap_test::AudioBlock block(kBlockFrames);
        clap_test::InputEvents none;
        clap_test::OutputEvents out;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(kBlockFrames / ClapGuiInstance::kSampleRate));
        uint64_t frames = 0;
        for (auto next = Clock::now(); !stop_; next += period) {
            fill_material(block, frames);
            instance_.plugin->process(instance_.plugin, &block.process(none.list(), out.list()));
            frames += kBlockFrames;
            std::this_thread::sleep_until(next);
        }
    }

    ClapGuiInstance& instance_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Figures {
    double cpu_percent = 0.0;
    double mean_ms = 0.0;
    double p95_ms = 0.0;
    size_t ticks = 0;
};

// The host's GUI thread for `seconds`: timers every 25 ms, descriptors in between.
Figures run_gui_loop(ClapGuiInstance& instance, double seconds) {
    std::vector<double> durations;
    const double cpu_before = cpu_seconds();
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
    f.cpu_percent = 100.0 * (cpu_seconds() - cpu_before) / wall;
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

void print(const char* run, const Figures& f) {
    std::printf("%-28s CPU %6.2f %% of a core   timer callback mean %6.3f ms  p95 %6.3f ms  (%zu ticks)\n", run,
                f.cpu_percent, f.mean_ms, f.p95_ms, f.ticks);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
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
    editor_test::ParentWindow parent({880, 500});
    instance.plugin->activate(instance.plugin, ClapGuiInstance::kSampleRate, 1, ClapGuiInstance::kMaxFrames);
    instance.plugin->start_processing(instance.plugin);

    constexpr int kOpenings = 10;
    std::vector<double> opening_ms;
    for (int i = 0; i < kOpenings; ++i) {
        const Clock::time_point before = Clock::now();
        if (!instance.open(parent.id())) {
            std::fprintf(stderr, "the editor did not open\n");
            return 1;
        }
        opening_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        instance.close();
    }
    std::sort(opening_ms.begin(), opening_ms.end());
    std::printf("create to first complete frame on screen: median %.1f ms, max %.1f ms (%d openings)\n",
                opening_ms[opening_ms.size() / 2], opening_ms.back(), kOpenings);

    instance.open(parent.id());
    print("open, idle", run_gui_loop(instance, seconds));
    {
        AudioThread audio(instance);
        print("open, playing", run_gui_loop(instance, seconds));
        instance.close();
        print("closed, playing (baseline)", run_gui_loop(instance, seconds));
    }
    instance.plugin->stop_processing(instance.plugin);
    instance.plugin->deactivate(instance.plugin);
    return 0;
}
