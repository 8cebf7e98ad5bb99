#pragma once
// Sums of sines at known frequencies and levels, for the spectrum's tests.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace veltrano::tool::testing {

struct Tone {
    double hz;
    double dbfs;  // of its peak: 0 is a full-scale sine
};

inline std::vector<float> tones(uint32_t rate, double seconds, std::initializer_list<Tone> parts, double dc = 0.0) {
    std::vector<float> samples(size_t(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i) {
        double v = dc;
        for (const Tone& t : parts)
            v += std::pow(10.0, t.dbfs / 20.0) * std::sin(2.0 * std::numbers::pi * t.hz * double(i) / rate + 0.3);
        samples[i] = float(v);
    }
    return samples;
}

}  // namespace veltrano::tool::testing
