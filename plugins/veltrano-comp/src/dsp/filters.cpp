#include "dsp/filters.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad_kernel.h"

namespace veltrano {
namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kButterworthQDivisor = 1.4142135f;  // Q = 1/sqrt(2)
constexpr float kRateToleranceHz = 1.0f;

// Slow automation only redesigns once the cutoff has moved this far.
constexpr float kHighpassToleranceHz = 0.2f;
constexpr float kLowpassToleranceHz = 1.0f;

constexpr float kHighpassMinHz = 20.0f;
constexpr float kHighpassMaxHz = 500.0f;
constexpr float kHighpassMaxFraction = 0.4f;
constexpr float kLowpassMinHz = 1000.0f;
constexpr float kLowpassMaxHz = 20000.0f;
constexpr float kLowpassMaxFraction = 0.45f;

bool design_is_current(const Biquad& f, float cutoff, float fs, float cutoff_tolerance) {
    return std::fabs(cutoff - f.design_freq) < cutoff_tolerance &&
           std::fabs(fs - f.design_rate) < kRateToleranceHz;
}

struct Section {
    float cs;
    float alpha;
    float a0;
};

Section butterworth_section(float f, float fs) {
    const float w = kTwoPi * f / engine_rate(fs);
    const float alpha = std::sin(w) / kButterworthQDivisor;
    return {std::cos(w), alpha, 1.0f + alpha};
}

void store_poles(Biquad& filter, const Section& sec, float cutoff, float fs) {
    filter.a1 = -2.0f * sec.cs / sec.a0;
    filter.a2 = (1.0f - sec.alpha) / sec.a0;
    filter.design_freq = cutoff;
    filter.design_rate = fs;
}

}  // namespace

void design_highpass(Biquad& filter, float cutoff, float fs) {
    if (design_is_current(filter, cutoff, fs, kHighpassToleranceHz)) return;
    const float top = std::min(kHighpassMaxFraction * engine_rate(fs), kHighpassMaxHz);
    const Section sec = butterworth_section(std::clamp(cutoff, kHighpassMinHz, top), fs);
    filter.b0 = (1.0f + sec.cs) / 2.0f / sec.a0;
    filter.b1 = -(1.0f + sec.cs) / sec.a0;
    filter.b2 = filter.b0;
    store_poles(filter, sec, cutoff, fs);
}

void design_lowpass(Biquad& filter, float cutoff, float fs) {
    if (design_is_current(filter, cutoff, fs, kLowpassToleranceHz)) return;
    const float top = std::min(kLowpassMaxFraction * engine_rate(fs), kLowpassMaxHz);
    const Section sec = butterworth_section(std::clamp(cutoff, kLowpassMinHz, top), fs);
    filter.b0 = (1.0f - sec.cs) / 2.0f / sec.a0;
    filter.b1 = (1.0f - sec.cs) / sec.a0;
    filter.b2 = filter.b0;
    store_poles(filter, sec, cutoff, fs);
}

float run_biquad(Biquad& f, float x) { return kernel::biquad_step(f, x); }

}  // namespace veltrano
