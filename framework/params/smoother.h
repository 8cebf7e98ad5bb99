#pragma once
// Linear ramp over a fixed time, advanced once per sample by the audio thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fw {

class LinearSmoother {
public:
    static constexpr float kRampMs = 10.0f;

    // Steps per ramp: the rate times the ramp time, rounded, saturating.
    static uint32_t ramp_steps(float sample_rate) {
        const double steps = std::round(double(sample_rate) * kRampMs / 1000.0);
        if (!(steps > 0.0)) return 0;
        if (steps >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
        return static_cast<uint32_t>(steps);
    }

    void settle(float value, float sample_rate) {
        ramp_steps_ = ramp_steps(sample_rate);
        settle_keeping_rate(value);
    }

    // Like settle, keeping the ramp length.
    void jump_to(float value) { settle_keeping_rate(value); }

    void set_target(float target) {
        target_ = target;
        if (ramp_steps_ == 0) {
            current_ = target;
            steps_left_ = 0;
            return;
        }
        steps_left_ = ramp_steps_;
        increment_ = (target - current_) / static_cast<float>(ramp_steps_);
    }

    float next() {
        if (steps_left_ == 0) return target_;
        --steps_left_;
        current_ = steps_left_ == 0 ? target_ : current_ + increment_;
        return current_;
    }

    // The next n values into out, the same as n calls of next; a settled
    // smoother just repeats its target. The ramp steps a local copy: `out`
    // may alias the members, which would put every step through memory.
    void next_run(float* out, uint32_t n) {
        const uint32_t ramp = std::min(n, steps_left_);
        float value = current_;
        for (uint32_t i = 0; i < ramp; ++i) out[i] = value = value + increment_;
        steps_left_ -= ramp;
        if (ramp > 0 && steps_left_ == 0) out[ramp - 1] = value = target_;
        current_ = value;
        std::fill(out + ramp, out + n, target_);
    }

    float target() const { return target_; }
    float current() const { return current_; }
    uint32_t steps_left() const { return steps_left_; }

private:
    void settle_keeping_rate(float value) {
        current_ = target_ = value;
        increment_ = 0.0f;
        steps_left_ = 0;
    }

    float current_ = 0.0f;
    float target_ = 0.0f;
    float increment_ = 0.0f;
    uint32_t steps_left_ = 0;
    uint32_t ramp_steps_ = 0;
};

}  // namespace fw
