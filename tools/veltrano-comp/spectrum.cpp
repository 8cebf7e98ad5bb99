#include "spectrum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "fft.h"

namespace veltrano::tool {
namespace {

// Albrecht's 7-term Blackman-Harris cosine sum.
constexpr double kWindowTerms[] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                                   0.01081174209837, 0.00077658482522, 0.00001388721735};
constexpr long kLobeBins = 8;  // the main lobe's 7 bins either side, and one for a line between bins
constexpr long kHarmonicSearchBins = 2;  // how far a harmonic's peak may sit from n times the fundamental
constexpr double kLowestHz = 20.0;

std::vector<double> window(size_t size) {
    std::vector<double> w(size);
    for (size_t n = 0; n < size; ++n) {
        double sign = 1.0;
        for (size_t term = 0; term < std::size(kWindowTerms); ++term, sign = -sign)
            w[n] += sign * kWindowTerms[term] * std::cos(2.0 * std::numbers::pi * double(term * n) / double(size));
    }
    return w;
}

constexpr double kHarmonicSpacingBins = 2 * kLobeBins + 2;  // two lobes and a free bin either side

size_t fft_size_for(size_t frames, uint32_t sample_rate, size_t asked) {
    const size_t wanted = asked ? asked : std::bit_ceil(std::max<size_t>(sample_rate / 4, kMinSpectrumFrames));
    return std::min(wanted, std::bit_floor(frames));
}

// Bins a search leaves alone: near DC, or under a line already found.
class BinMask {
public:
    explicit BinMask(const Spectrum& s) : taken_(s.power.size(), false) {
        const auto near_dc = std::max(kLobeBins + 1, long(std::ceil(kLowestHz / s.bin_hz())));
        take(0, near_dc - 1);
    }
    void take(long first, long last) {
        for (long b = std::max(first, 0L); b <= std::min(last, long(taken_.size()) - 1); ++b) taken_[size_t(b)] = true;
    }
    bool taken(long bin) const { return taken_[size_t(bin)]; }

private:
    std::vector<bool> taken_;
};

// The strongest free bin in [first, last]; nullopt when every one is taken
// or empty.
std::optional<long> strongest_bin(const Spectrum& s, const BinMask& mask, long first, long last) {
    std::optional<long> best;
    for (long b = std::max(first, 0L); b <= std::min(last, long(s.power.size()) - 1); ++b)
        if (!mask.taken(b) && s.power[size_t(b)] > 0.0 && (!best || s.power[size_t(b)] > s.power[size_t(*best)])) best = b;
    return best;
}

// The line whose lobe peaks at `peak`, from the free bins of its lobe.
SpectralLine line_at(const Spectrum& s, const BinMask& mask, long peak) {
    double power = 0.0, moment = 0.0;
    for (long b = std::max(peak - kLobeBins, 0L); b <= std::min(peak + kLobeBins, long(s.power.size()) - 1); ++b) {
        if (mask.taken(b)) continue;
        power += s.power[size_t(b)];
        moment += s.power[size_t(b)] * double(b);
    }
    if (power == 0.0) return {double(peak) * s.bin_hz(), -std::numeric_limits<double>::infinity()};
    return {moment / power * s.bin_hz(), 10.0 * std::log10(power / s.noise_bandwidth_bins)};
}

long nearest_bin(const Spectrum& s, double hz) { return std::lround(hz / s.bin_hz()); }

}  // namespace

bool resolves_harmonics(const Spectrum& spectrum, double hz) { return hz / spectrum.bin_hz() >= kHarmonicSpacingBins; }

size_t fft_size_resolving(double hz, uint32_t sample_rate) {
    return std::bit_ceil(std::max(kMinSpectrumFrames, size_t(std::ceil(kHarmonicSpacingBins * sample_rate / hz))));
}

Spectrum measure_spectrum(std::span<const float> samples, uint32_t sample_rate, size_t fft_size) {
    Spectrum s;
    s.sample_rate = sample_rate;
    s.fft_size = fft_size_for(samples.size(), sample_rate, fft_size);
    const size_t n = s.fft_size;
    const std::vector<double> w = window(n);
    double sum = 0.0, sum_of_squares = 0.0;
    for (const double v : w) sum += v, sum_of_squares += v * v;
    s.noise_bandwidth_bins = double(n) * sum_of_squares / (sum * sum);

    // Half-overlapping at least, the last one ending at the stretch's end.
    const size_t span = samples.size() - n;
    s.averaged = (span + n / 2 - 1) / (n / 2) + 1;
    const Fft fft(n);
    std::vector<std::complex<double>> frame(n);
    s.power.assign(n / 2 + 1, 0.0);
    for (size_t f = 0; f < s.averaged; ++f) {
        const size_t start = s.averaged > 1 ? span * f / (s.averaged - 1) : 0;
        for (size_t i = 0; i < n; ++i) frame[i] = w[i] * double(samples[start + i]);
        fft.transform(frame);
        // A sine of amplitude A centred on bin k gives |X[k]| = A sum(w) / 2.
        for (size_t k = 0; k < s.power.size(); ++k) s.power[k] += std::norm(frame[k]) * 4.0 / (sum * sum);
    }
    for (double& p : s.power) p /= double(s.averaged);
    return s;
}

SpectralLines find_lines(const Spectrum& s) {
    SpectralLines lines;
    BinMask mask(s);
    const long last = long(s.power.size()) - 1;
    const auto peak = strongest_bin(s, mask, 0, last);
    if (!peak) return lines;
    lines.fundamental = line_at(s, mask, *peak);
    const double f0 = lines.fundamental->hz;

    std::vector<long> found = {*peak};
    for (int n = 2; n * f0 < s.nyquist_hz(); ++n) {
        const long expected = nearest_bin(s, n * f0);
        const long at = strongest_bin(s, mask, expected - kHarmonicSearchBins, expected + kHarmonicSearchBins).value_or(expected);
        lines.harmonics.push_back(line_at(s, mask, std::min(at, last)));
        found.push_back(at);
    }
    for (const long bin : found) mask.take(bin - kLobeBins, bin + kLobeBins);
    if (const auto other = strongest_bin(s, mask, 0, last)) lines.strongest_other = line_at(s, mask, *other);
    return lines;
}

}  // namespace veltrano::tool
