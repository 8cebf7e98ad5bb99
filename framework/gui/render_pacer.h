#pragma once
// A slow renderer (software OpenGL, as virtual machines and remote desktops
// give) must not take the host's GUI thread: frames that change only with
// time (meters, history) are shown at most as often as keeps rendering
// within kRenderShare of the thread's time. On a GPU a render takes well
// under a millisecond and every 25 ms frame is shown; frames that input
// changed are always shown at once.

#include <chrono>

namespace fw::gui {

class RenderPacer {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr double kRenderShare = 0.1;

    bool may_present(Clock::time_point now) const { return now >= earliest_; }

    // One render and swap took from `started` to `ended`.
    void presented(Clock::time_point started, Clock::time_point ended) {
        constexpr double kSmoothing = 0.2;  // one slow render alone does not slow the frames
        const double took = std::chrono::duration<double>(ended - started).count();
        average_seconds_ = measured_ ? average_seconds_ + kSmoothing * (took - average_seconds_) : took;
        measured_ = true;
        const double pause = average_seconds_ * (1.0 / kRenderShare - 1.0);
        earliest_ = ended + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pause));
    }

private:
    Clock::time_point earliest_{};
    double average_seconds_ = 0.0;
    bool measured_ = false;
};

}  // namespace fw::gui
