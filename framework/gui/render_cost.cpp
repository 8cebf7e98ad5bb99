#include "gui/render_cost.h"

#include <algorithm>
#include <chrono>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#endif

namespace fw::gui {

namespace {

#if defined(_WIN32)

class WindowsThreadClocks final : public ThreadClocks {
public:
    ThreadId current() const override { return ThreadId(GetCurrentThreadId()); }
    std::vector<ThreadId> all() const override { return {}; }
    double cpu_seconds(ThreadId) const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};
using SystemThreadClocks = WindowsThreadClocks;

#else

class LinuxThreadClocks final : public ThreadClocks {
public:
    ThreadId current() const override { return ThreadId(gettid()); }

    std::vector<ThreadId> all() const override {
        std::vector<ThreadId> threads;
        DIR* tasks = opendir("/proc/self/task");
        if (tasks == nullptr) return threads;
        while (const dirent* entry = readdir(tasks)) {
            char* end = nullptr;
            const long id = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0') threads.push_back(id);
        }
        closedir(tasks);
        return threads;
    }

    // Any thread's CPU clock, by the kernel's encoding of a thread id as a
    // clock (what pthread_getcpuclockid() gives for a thread of one's own).
    double cpu_seconds(ThreadId thread) const override {
        constexpr clockid_t kPerThreadSchedulerClock = 6;
        const clockid_t clock = (~clockid_t(thread) << 3) | kPerThreadSchedulerClock;
        timespec t{};
        if (clock_gettime(clock, &t) != 0) return 0.0;
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};
using SystemThreadClocks = LinuxThreadClocks;

#endif

}  // namespace

const ThreadClocks& system_thread_clocks() {
    static const SystemThreadClocks clocks;
    return clocks;
}

void RenderCost::renderer_starting() {
    before_ = clocks_.all();
    std::sort(before_.begin(), before_.end());
    renderer_threads_.clear();
}

void RenderCost::renderer_started(bool software) {
    renderer_threads_.clear();
    if (software) {
        const ThreadId self = clocks_.current();
        for (const ThreadId thread : clocks_.all())
            if (thread != self && !std::binary_search(before_.begin(), before_.end(), thread))
                renderer_threads_.push_back(thread);
    }
    before_.clear();
    before_.shrink_to_fit();
}

double RenderCost::seconds() const {
    double sum = clocks_.cpu_seconds(clocks_.current());
    for (const ThreadId thread : renderer_threads_) sum += clocks_.cpu_seconds(thread);
    return sum;
}

}  // namespace fw::gui
