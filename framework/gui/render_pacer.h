#pragma once
// A slow renderer (software OpenGL, as virtual machines and remote desktops
// give) must not take the host's CPU: frames that change only with time
// (meters, history) are rendered within kRenderShare of one core. The pacer
// keeps a credit of render cost that grows at that share of the time
// passing, up to kBurstSeconds, and each render spends what it cost
// (RenderCost: the render's own threads, never the host's): a picture that
// starts moving is shown at once, one that keeps moving under a slow
// renderer is shown less often. A hardware driver is never throttled: there
// a render costs well under a millisecond and every 25 ms frame is shown,
// whatever the host's load. Frames that input changed are not paced at all.

#include <algorithm>
#include <chrono>

namespace fw::gui {

class RenderPacer {
public:
    using Clock = std::chrono::steady_clock;

    // With the frames' building beside it, the editor stays within 30 % of a core.
    static constexpr double kRenderShare = 0.24;
    static constexpr double kBurstSeconds = 0.25;

    explicit RenderPacer(bool software_renderer = true) : software_renderer_(software_renderer) {}

    bool may_present(Clock::time_point now) {
        accrue(now);
        return !software_renderer_ || credit_seconds_ > 0.0;
    }

    // A render that ended at `ended` cost `cost_seconds`.
    void presented(Clock::time_point ended, double cost_seconds) {
        accrue(ended);
        credit_seconds_ -= std::max(cost_seconds, 0.0);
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

    bool software_renderer_;
    double credit_seconds_ = kBurstSeconds;
    Clock::time_point last_{};
    bool started_ = false;
};

}  // namespace fw::gui
