#pragma once
// A slow renderer (software OpenGL, as virtual machines and remote desktops
// give) must not take the host's CPU: frames that change only with time
// (meters, history) are rendered within kRenderShare of one core. The pacer
// keeps a credit of render cost that grows at that share of the time
// passing, up to kBurstSeconds, and each render spends what it cost: a
// picture that starts moving is shown at once, one that keeps moving under a
// slow renderer is shown less often. On a GPU a render costs well under a
// millisecond and every 25 ms frame is shown. Frames that input changed are
// not paced at all.

#include <algorithm>
#include <chrono>

namespace fw::gui {

class RenderPacer {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr double kRenderShare = 0.2;
    static constexpr double kBurstSeconds = 0.25;

    bool may_present(Clock::time_point now) {
        accrue(now);
        return credit_seconds_ > 0.0;
    }

    // A render that ended at `ended` cost `cost_seconds`.
    void presented(Clock::time_point ended, double cost_seconds) {
        accrue(ended);
        credit_seconds_ -= cost_seconds;
    }

private:
    void accrue(Clock::time_point now) {
        if (started_ && now > last_) {
            const double passed = std::chrono::duration<double>(now - last_).count();
            credit_seconds_ = std::min(credit_seconds_ + kRenderShare * passed, kBurstSeconds);
        }
        if (!started_ || now > last_) last_ = now;
        started_ = true;
    }

    double credit_seconds_ = kBurstSeconds;
    Clock::time_point last_{};
    bool started_ = false;
};

// What the process has spent on the CPU, all its threads (a software
// renderer draws on threads of its own), where the system counts it finely;
// elsewhere the wall time.
double process_cpu_seconds();

}  // namespace fw::gui
