#pragma once
// The magnitude spectrum of a steady stretch of audio, as an audio reviewer
// measures harmonics and aliases: windowed FFTs overlapping by half and
// averaged in power, in dBFS of a sine (a full-scale sine reads 0 dB), and
// the lines that matter in it.
//
// The window is the 7-term Blackman-Harris: its side lobes sit 180 dB down,
// so a tone's leakage hides nothing the 160 dB of the plot can show (the
// 4-term window's side lobes, 92 dB down, would hide an alias a little away
// from its tone). The price is a main lobe 7 bins either side of a line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace veltrano::tool {

// The shortest stretch the spectrum is measured on: one FFT of this length,
// 85 ms at 48 kHz, which still sets lines 47 Hz apart.
inline constexpr size_t kMinSpectrumFrames = 4096;

struct Spectrum {
    uint32_t sample_rate = 0;
    size_t fft_size = 0;
    size_t averaged = 0;  // how many windowed FFTs
    // Per bin, from DC (0) to Nyquist (fft_size / 2): the mean square
    // amplitude a sine centred on the bin would need for that reading, a
    // full-scale sine being 1.
    std::vector<double> power;
    double noise_bandwidth_bins = 1.0;  // of the window: a line's power spread over its lobe, summed, is this times its own

    double bin_hz() const { return double(sample_rate) / double(fft_size); }
    double nyquist_hz() const { return sample_rate / 2.0; }
};

// At least kMinSpectrumFrames samples. The FFTs' bins are about 3 Hz apart
// (their length the power of two at or above a quarter of the rate), or as
// `fft_size` asks (a power of two, kMinSpectrumFrames at least), unless the
// stretch is shorter; the FFTs are spread evenly over the whole stretch.
Spectrum measure_spectrum(std::span<const float> samples, uint32_t sample_rate, size_t fft_size = 0);

// Harmonics of `hz` sit far enough apart in this spectrum for their lobes
// not to touch (below about 50 Hz they need finer bins than 3 Hz).
bool resolves_harmonics(const Spectrum& spectrum, double hz);
// The FFT length that resolves them.
size_t fft_size_resolving(double hz, uint32_t sample_rate);

// One line of the spectrum: its lobe's power summed, so that the reading is
// the same wherever the line falls between bins, and the lobe's centre.
struct SpectralLine {
    double hz = 0.0;
    double dbfs = 0.0;
};

struct SpectralLines {
    std::optional<SpectralLine> fundamental;  // the strongest line above DC; none in silence
    std::vector<SpectralLine> harmonics;      // the 2nd, the 3rd, ... below Nyquist
    // The strongest part that is neither the fundamental, a harmonic nor near
    // DC: an alias (a harmonic above Nyquist folded back), a tone of its own
    // or the noise floor; none when nothing is left.
    std::optional<SpectralLine> strongest_other;
};

// Near DC: below 20 Hz, or within a lobe of DC.
SpectralLines find_lines(const Spectrum& spectrum);

}  // namespace veltrano::tool
