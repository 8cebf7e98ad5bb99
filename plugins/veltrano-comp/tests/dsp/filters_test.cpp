#include "dsp/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace veltrano {
namespace {

constexpr double kPi = 3.14159265358979323846;

enum class Kind { highpass, lowpass };

void design(Kind kind, Biquad& f, float cutoff, float fs) {
    if (kind == Kind::highpass) {
        design_highpass(f, cutoff, fs);
    } else {
        design_lowpass(f, cutoff, fs);
    }
}

// Magnitude of the designed transfer function at frequency `hz`.
double response(const Biquad& f, double hz, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / fs);
    const std::complex<double> num = double(f.b0) + double(f.b1) * z1 + double(f.b2) * z1 * z1;
    const std::complex<double> den = 1.0 + double(f.a1) * z1 + double(f.a2) * z1 * z1;
    return std::abs(num / den);
}

struct CutoffCase {
    Kind kind;
    float cutoff;
    float fs;
    double expected_hz;
};

TEST(SidechainFilterDesign, CutoffClampedAndPlacedAtHalfPower) {
    const CutoffCase cases[] = {
        {Kind::highpass, 21.5f, 48000, 21.5},   {Kind::highpass, 120, 44100, 120},
        {Kind::highpass, 800, 48000, 500},      {Kind::highpass, 5, 48000, 20},
        {Kind::highpass, 800, 4000, 500},       {Kind::lowpass, 19499, 44100, 19499},
        {Kind::lowpass, 500, 48000, 1000},      {Kind::lowpass, 25000, 96000, 20000},
        {Kind::lowpass, 19000, 8000, 3600},     {Kind::lowpass, 3600, 8000, 3600},
        {Kind::lowpass, 19499, 8000, 3600},     {Kind::lowpass, 8000, 4000, 3600},
    };
    for (const CutoffCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.kind == Kind::highpass ? "high-pass " : "low-pass ") << c.cutoff
                                        << " Hz at " << c.fs);
        Biquad f;
        design(c.kind, f, c.cutoff, c.fs);
        const double fs = std::max(c.fs, 8000.0f);
        EXPECT_NEAR(response(f, c.expected_hz, fs), std::sqrt(0.5), 2e-3);
        const double pass_hz = c.kind == Kind::highpass ? fs / 2 : 0.0;
        EXPECT_NEAR(response(f, pass_hz, fs), 1.0, 1e-4);
        EXPECT_EQ(f.design_freq, c.cutoff);  // the unclamped value is what is compared next time
        EXPECT_EQ(f.design_rate, c.fs);
    }
}

struct SkipCase {
    const char* name;
    Kind kind;
    float next_cutoff;
    float next_fs;
    bool redesigns;
};

TEST(SidechainFilterDesign, SkipsWithinToleranceOfLastDesign) {
    const SkipCase cases[] = {
        {"hp cutoff +0.19", Kind::highpass, 100.19f, 48000, false},
        {"hp cutoff -0.19", Kind::highpass, 99.81f, 48000, false},
        {"hp cutoff +0.25", Kind::highpass, 100.25f, 48000, true},
        {"hp rate +0.5", Kind::highpass, 100, 48000.5f, false},
        {"hp rate +1", Kind::highpass, 100, 48001, true},
        {"lp cutoff +0.9", Kind::lowpass, 100.9f, 48000, false},
        {"lp cutoff +1.25", Kind::lowpass, 101.25f, 48000, true},
        {"lp rate -1", Kind::lowpass, 100, 47999, true},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        Biquad f;
        design(c.kind, f, 100, 48000);
        f.b0 = 123.0f;  // marks the coefficients so a redesign shows
        design(c.kind, f, c.next_cutoff, c.next_fs);
        EXPECT_EQ(f.b0 != 123.0f, c.redesigns);
        EXPECT_EQ(f.design_freq, c.redesigns ? c.next_cutoff : 100.0f);
        EXPECT_EQ(f.design_rate, c.redesigns ? c.next_fs : 48000.0f);
    }
}

TEST(SidechainFilterDesign, SlowAutomationRedesignsOnceChangeAccumulates) {
    Biquad f;
    design_highpass(f, 100, 48000);
    for (float cutoff : {100.05f, 100.1f, 100.15f}) {
        design_highpass(f, cutoff, 48000);
        EXPECT_EQ(f.design_freq, 100.0f);
    }
    design_highpass(f, 100.25f, 48000);
    EXPECT_EQ(f.design_freq, 100.25f);
}

TEST(SidechainFilterRun, SteadySineMatchesDesignedResponse) {
    const float fs = 48000;
    for (Kind kind : {Kind::highpass, Kind::lowpass}) {
        for (double hz : {60.0, 250.0, 2000.0, 9000.0}) {
            SCOPED_TRACE(testing::Message() << (kind == Kind::highpass ? "high-pass " : "low-pass ") << hz);
            Biquad f;
            design(kind, f, kind == Kind::highpass ? 200.0f : 3000.0f, fs);
            // Whole periods after the first half second: RMS x sqrt 2 is the amplitude.
            double energy = 0;
            for (int i = 0; i < 48000; ++i) {
                const float x = static_cast<float>(std::sin(2.0 * kPi * hz * i / fs));
                const float y = run_biquad(f, x);
                if (i >= 24000) energy += double(y) * y;
            }
            EXPECT_NEAR(std::sqrt(2.0 * energy / 24000), response(f, hz, fs), 1e-3);
        }
    }
}

TEST(SidechainFilterRun, DecayingStateFlushesToExactZero) {
    for (Kind kind : {Kind::highpass, Kind::lowpass}) {
        Biquad f;
        design(kind, f, 1000, 48000);
        run_biquad(f, 1.0f);
        for (int i = 0; i < 2000; ++i) {
            run_biquad(f, 0.0f);
            ASSERT_TRUE(f.s1 == 0.0f || std::fabs(f.s1) >= 1e-24f) << "sample " << i;
            ASSERT_TRUE(f.s2 == 0.0f || std::fabs(f.s2) >= 1e-24f) << "sample " << i;
        }
        EXPECT_EQ(f.s1, 0.0f);
        EXPECT_EQ(f.s2, 0.0f);
    }
}

}  // namespace
}  // namespace veltrano
