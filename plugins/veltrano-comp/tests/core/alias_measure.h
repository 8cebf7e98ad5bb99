#pragma once
// How an audio reviewer measures a shaper's aliases: a steady sine through
// the plug-in's block loop, a Blackman-Harris window over a settled stretch,
// and an FFT. The tone sits on an FFT bin, so that it, its harmonics and
// whatever folds back each stay within the window's seven bins; anything
// there that is no harmonic below Nyquist is an alias.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "comp_plugin.h"

namespace veltrano::test {

constexpr uint32_t kSpectrumSize = 16384;
constexpr int kWindowReach = 3;  // bins either side that hold a component

// In-place radix-2 FFT.
inline void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> t = 1.0;
            for (size_t k = 0; k < len / 2; ++k, t *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Power per bin of `x` under a four-term Blackman-Harris window.
inline std::vector<double> power_spectrum(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double p = 2.0 * std::numbers::pi * double(i) / double(n);
        const double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        a[i] = w * double(x[i]);
    }
    fft(a);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k) power[k] = std::norm(a[k]);
    return power;
}

// The power of the component at bin k: its window's bins summed.
inline double component_power(const std::vector<double>& power, int k) {
    double sum = 0.0;
    for (int j = std::max(0, k - kWindowReach); j <= std::min(int(power.size()) - 1, k + kWindowReach); ++j)
        sum += power[size_t(j)];
    return sum;
}

struct ToneSettings {
    uint8_t style;
    bool hq;
    float rate;
    double tone_hz;  // moved to the nearest bin
    bool all_btn = false;
    float amplitude = 0.9f;
    float thresh = -30.0f, ratio = 8.0f, makeup = 12.0f, mix = 1.0f;
};

struct ToneSpectrum {
    std::vector<double> power;
    int tone_bin;
};

// The left output of a settled steady sine in both channels.
inline ToneSpectrum tone_spectrum(const ToneSettings& t, Engine engine = Engine::reference) {
    CompPlugin plugin;
    plugin.engine = engine;
    CompParams& p = *plugin.params_handle;
    p.style.set_plain(float(t.style));
    p.hq.set_plain(t.hq ? 1.0f : 0.0f);
    p.all_btn.set_plain(t.all_btn ? 1.0f : 0.0f);
    p.thresh.set_plain(t.thresh);
    p.ratio.set_plain(t.ratio);
    p.makeup.set_plain(t.makeup);
    p.mix.set_plain(t.mix);
    plugin.initialize({"alias", 2, 0}, t.rate);
    fw::settle_smoothers(p, t.rate);

    const int bin = int(std::lround(t.tone_hz * kSpectrumSize / t.rate));
    const double w = 2.0 * std::numbers::pi * bin / kSpectrumSize;
    const uint32_t settle = uint32_t(t.rate) / 2;
    const uint32_t frames = settle + kSpectrumSize;
    std::vector<float> left(frames), right(frames);
    for (uint32_t i = 0; i < frames; ++i)
        left[i] = right[i] = float(t.amplitude * std::sin(w * double(i % kSpectrumSize)));
    constexpr uint32_t kBlock = 256;
    for (uint32_t at = 0; at < frames; at += kBlock) {
        float* channels[] = {left.data() + at, right.data() + at};
        fw::ProcessBlock view;
        view.main = {channels, 2};
        view.frames = std::min(kBlock, frames - at);
        plugin.process(view);
    }
    return {power_spectrum(std::vector<float>(left.begin() + settle, left.end())), bin};
}

// The bins of the tone's harmonics below Nyquist, the fundamental first.
inline std::vector<int> harmonic_bins(int tone_bin) {
    std::vector<int> bins;
    for (int k = tone_bin; k < int(kSpectrumSize / 2) - kWindowReach; k += tone_bin) bins.push_back(k);
    return bins;
}

// dB of a component relative to the fundamental.
inline double relative_db(const ToneSpectrum& s, int bin) {
    return 10.0 * std::log10(component_power(s.power, bin) / component_power(s.power, s.tone_bin));
}

// The strongest component that is no harmonic below Nyquist (nor DC, which
// the even terms make), dB relative to the fundamental.
inline double worst_alias_db(const ToneSpectrum& s) {
    std::vector<bool> harmonic(s.power.size(), false);
    const auto mark = [&](int k) {
        for (int j = std::max(0, k - 2 * kWindowReach); j <= std::min(int(s.power.size()) - 1, k + 2 * kWindowReach); ++j)
            harmonic[size_t(j)] = true;
    };
    mark(0);
    for (int k : harmonic_bins(s.tone_bin)) mark(k);
    double worst = 0.0;
    for (size_t k = 0; k < s.power.size(); ++k)
        if (!harmonic[k]) worst = std::max(worst, component_power(s.power, int(k)));
    return 10.0 * std::log10(worst / component_power(s.power, s.tone_bin));
}

}  // namespace veltrano::test
