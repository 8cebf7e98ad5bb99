// The spectrum behind `analyze`: the FFT against the transform's definition,
// and the lines read from known tones at their levels, wherever they fall.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>

#include "analyze.h"
#include "fft.h"
#include "spectrum.h"
#include "spectrum_plot.h"
#include "tones.h"

namespace veltrano::tool {
namespace {

using testing::Tone;
using testing::tones;

TEST(Fft, MatchesTheDirectTransform) {
    std::mt19937 random(25);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const size_t n : {2u, 8u, 64u, 512u}) {
        std::vector<std::complex<double>> x(n);
        for (auto& v : x) v = {value(random), value(random)};
        std::vector<std::complex<double>> fast = x;
        Fft(n).transform(fast);
        for (size_t k = 0; k < n; ++k) {
            std::complex<double> direct;
            for (size_t t = 0; t < n; ++t) direct += x[t] * std::polar(1.0, -2.0 * std::numbers::pi * double(k * t % n) / double(n));
            EXPECT_NEAR(std::abs(fast[k] - direct), 0.0, 1e-12) << "n " << n << " bin " << k;
        }
    }
}

// A fundamental, a harmonic and an inharmonic line, each read at its level
// (between bins too: 0.5 dB is what the report promises, the reading is far
// closer) and the harmonics listed up to Nyquist.
TEST(Spectrum, FindsTheFundamentalItsHarmonicsAndTheStrongestOtherLine) {
    struct Case {
        uint32_t rate;
        Tone fundamental, harmonic;
        int harmonic_number;
        Tone other;
    };
    const Case cases[] = {
        {48000, {1001.0, -6.0}, {3003.0, -50.0}, 3, {2700.0, -86.0}},
        {48000, {11000.0, -1.0}, {22000.0, -44.0}, 2, {15000.0, -35.0}},  // FET's folded third, as a reviewer measured it
        {44100, {7001.3, -3.0}, {14002.6, -40.0}, 2, {20000.0, -100.0}},
        {96000, {997.0, -20.0}, {1994.0, -90.0}, 2, {31337.7, -120.0}},
        {8000, {440.0, 0.0}, {1320.0, -30.0}, 3, {3000.0, -60.0}},
    };
    for (const Case& c : cases) {
        const Spectrum s = measure_spectrum(tones(c.rate, 1.0, {c.fundamental, c.harmonic, c.other}), c.rate);
        const SpectralLines lines = find_lines(s);
        const std::string context = std::to_string(c.rate) + " Hz, " + std::to_string(c.fundamental.hz);
        ASSERT_TRUE(lines.fundamental) << context;
        EXPECT_NEAR(lines.fundamental->hz, c.fundamental.hz, 0.01) << context;
        EXPECT_NEAR(lines.fundamental->dbfs, c.fundamental.dbfs, 0.05) << context;
        EXPECT_EQ(lines.harmonics.size(), size_t(std::ceil(s.nyquist_hz() / c.fundamental.hz)) - 2) << context;
        ASSERT_GE(lines.harmonics.size(), size_t(c.harmonic_number - 1)) << context;
        const SpectralLine& harmonic = lines.harmonics[size_t(c.harmonic_number - 2)];
        EXPECT_NEAR(harmonic.hz, c.harmonic.hz, 0.05) << context;
        EXPECT_NEAR(harmonic.dbfs, c.harmonic.dbfs, 0.05) << context;
        ASSERT_TRUE(lines.strongest_other) << context;
        EXPECT_NEAR(lines.strongest_other->hz, c.other.hz, 0.05) << context;
        EXPECT_NEAR(lines.strongest_other->dbfs, c.other.dbfs, 0.05) << context;
    }
}

// Leakage of the window and rounding of the float samples stay more than
// 120 dB down, right beside the tone as well as far from it.
TEST(Spectrum, APureToneLeavesNothingWithin120dB) {
    for (const double hz : {1000.0, 1234.5, 11000.0}) {
        const SpectralLines lines = find_lines(measure_spectrum(tones(48000, 2.0, {{hz, -1.0}}), 48000));
        ASSERT_TRUE(lines.fundamental && lines.strongest_other) << hz;
        EXPECT_LT(lines.strongest_other->dbfs - lines.fundamental->dbfs, -120.0) << hz;
        for (const SpectralLine& h : lines.harmonics) EXPECT_LT(h.dbfs - lines.fundamental->dbfs, -120.0) << hz;
    }
}

// Harmonics 30 Hz apart blur in 3 Hz bins: analyze measures again with finer
// ones, and says so where the stretch is too short for them.
TEST(Spectrum, ALowFundamentalGetsBinsFineEnoughForItsHarmonics) {
    AnalyzedStretch stretch{tones(48000, 2.0, {{30.0, -6.0}, {60.0, -50.0}, {90.0, -40.0}}), 48000, 0.0, 2.0, "mono"};
    const StretchSpectrum fine = analyze_stretch(stretch);
    EXPECT_EQ(fine.spectrum.fft_size, 32768u);
    ASSERT_TRUE(fine.lines.fundamental);
    EXPECT_NEAR(fine.lines.fundamental->dbfs, -6.0, 0.05);
    ASSERT_GE(fine.lines.harmonics.size(), 2u);
    EXPECT_NEAR(fine.lines.harmonics[0].dbfs, -50.0, 0.05);
    EXPECT_NEAR(fine.lines.harmonics[1].dbfs, -40.0, 0.05);
    std::ostringstream report;
    print_spectrum_report(report, fine);
    EXPECT_EQ(report.str().find("blur"), std::string::npos) << report.str();

    stretch.samples.resize(20000);  // room for 16384 points, not for 32768
    std::ostringstream short_report;
    print_spectrum_report(short_report, analyze_stretch(stretch));
    EXPECT_NE(short_report.str().find("blur into each other in a\n                 stretch this short; 0.68 s or more"),
              std::string::npos)
        << short_report.str();
}

TEST(Spectrum, DcIsNeitherTheFundamentalNorAnotherLine) {
    const SpectralLines lines = find_lines(measure_spectrum(tones(48000, 1.0, {{200.0, -20.0}}, 0.5), 48000));
    ASSERT_TRUE(lines.fundamental && lines.strongest_other);
    EXPECT_NEAR(lines.fundamental->hz, 200.0, 0.01);
    EXPECT_LT(lines.strongest_other->dbfs, -130.0);
}

TEST(Spectrum, SilenceHasNoLines) {
    const SpectralLines lines = find_lines(measure_spectrum(std::vector<float>(kMinSpectrumFrames), 48000));
    EXPECT_FALSE(lines.fundamental);
    EXPECT_TRUE(lines.harmonics.empty());
    EXPECT_FALSE(lines.strongest_other);
}

// Short stretches get shorter FFTs, long ones more of them, each sample in one at least.
TEST(Spectrum, FftLengthFollowsTheRateAndTheStretch) {
    struct Case {
        uint32_t rate;
        size_t frames, fft_size, averaged;
    };
    const Case cases[] = {
        {48000, kMinSpectrumFrames, 4096, 1}, {48000, 10000, 8192, 2},  {48000, 48000, 16384, 5},
        {44100, 441000, 16384, 53},           {96000, 96000, 32768, 5}, {8000, 8000, 4096, 3},
    };
    for (const Case& c : cases) {
        const Spectrum s = measure_spectrum(std::vector<float>(c.frames, 0.1f), c.rate);
        EXPECT_EQ(s.fft_size, c.fft_size) << c.rate << " Hz, " << c.frames;
        EXPECT_EQ(s.averaged, c.averaged) << c.rate << " Hz, " << c.frames;
        EXPECT_EQ(s.power.size(), c.fft_size / 2 + 1);
    }
}

struct Pixel {
    uint8_t r, g, b;
    bool operator==(const Pixel&) const = default;
};
constexpr Pixel kSpectrumColour{245, 185, 65};  // the editor's amber
constexpr Pixel kOtherColour{239, 68, 68};      // and its alert red

Pixel pixel(const RgbImage& image, int x, int y) {
    const uint8_t* p = &image.rgb[(size_t(y) * image.width + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

// The topmost row of column x drawn in the spectrum's own colour.
std::optional<int> top_of_spectrum(const RgbImage& image, int x) {
    for (int y = SpectrumGeometry::kTop; y < SpectrumGeometry::kBottom; ++y)
        if (pixel(image, x, y) == kSpectrumColour) return y;
    return std::nullopt;
}

TEST(SpectrumPlot, DrawsEachLineAtItsFrequencyAndLevel) {
    const Spectrum s = measure_spectrum(tones(48000, 1.0, {{1000.0, -6.0}, {2000.0, -46.0}, {2700.0, -86.0}}), 48000);
    const SpectralLines lines = find_lines(s);
    const SpectrumPlot plot = draw_spectrum_plot(s, lines, "title");
    const RgbImage& image = plot.image;
    const SpectrumGeometry& g = plot.geometry;
    ASSERT_EQ(image.width, SpectrumGeometry::kWidth);
    ASSERT_EQ(image.rgb.size(), size_t(image.width) * image.height * 3);
    EXPECT_EQ(g.column_of(20.0), SpectrumGeometry::kLeft);
    EXPECT_EQ(g.column_of(24000.0), SpectrumGeometry::kRight - 1);
    EXPECT_NEAR(g.hz_at(g.column_of(1000.0) - SpectrumGeometry::kLeft), 1000.0, 5.0);

    // The peaks reach their levels (a sine between bins reads lower in its
    // bins than its line does, by less than a dB with this window).
    for (const Tone t : {Tone{1000.0, -6.0}, Tone{2000.0, -46.0}, Tone{2700.0, -86.0}}) {
        int top = SpectrumGeometry::kBottom;
        for (int x = g.column_of(t.hz) - 1; x <= g.column_of(t.hz) + 1; ++x) top = std::min(top, top_of_spectrum(image, x).value_or(top));
        EXPECT_GE(top, SpectrumGeometry::row_of(t.dbfs) - 2) << t.hz;
        EXPECT_LE(top, SpectrumGeometry::row_of(t.dbfs - 1.0) + 8) << t.hz;  // within the marker below it
    }
    EXPECT_EQ(pixel(image, g.column_of(2700.0), SpectrumGeometry::row_of(-86.0)), kOtherColour);
    // Far from every line the spectrum stays at the floor: nothing is drawn.
    for (const double hz : {100.0, 5000.0, 20000.0}) EXPECT_FALSE(top_of_spectrum(image, g.column_of(hz))) << hz;
}

}  // namespace
}  // namespace veltrano::tool
