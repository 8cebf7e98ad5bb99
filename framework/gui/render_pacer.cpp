#include "gui/render_pacer.h"

#include <ctime>

namespace fw::gui {

double process_cpu_seconds() {
#if !defined(_WIN32)
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) == 0) return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
#endif
    // Windows counts process time in scheduler ticks (15.6 ms), too coarse
    // for one render: there the render's own duration stands for its cost.
    return std::chrono::duration<double>(RenderPacer::Clock::now().time_since_epoch()).count();
}

}  // namespace fw::gui
