// HQ through the block loop, measured as a reviewer would (alias_measure.h):
// the shapers' folded harmonics gone, their harmonics and everything linear
// as without it. The tables are printed, so a failure shows every figure.

#include <gtest/gtest.h>

#include <cstdio>

#include "alias_measure.h"
#include "dsp/fast_engine.h"

namespace veltrano {
namespace {

using test::ToneSettings;

constexpr const char* kStyleNames[] = {"Clean", "Punch", "Opto", "FET"};

struct AliasCase {
    float rate;
    double tone_hz;
};
constexpr AliasCase kAliasCases[] = {{44100, 7000}, {44100, 11000}, {48000, 7000},
                                     {48000, 11000}, {96000, 7000},  {96000, 11000}};

struct Figures {
    double alias_off, alias_on;
    double harmonic_change;     // the largest, dB, of the harmonics below 20 kHz that stand above -100 dB
    double fundamental_change;  // dB
};

double level_change_db(const test::ToneSpectrum& on, const test::ToneSpectrum& off, int bin) {
    return 10.0 * std::log10(test::component_power(on.power, bin) / test::component_power(off.power, bin));
}

Figures figures(uint8_t style, bool all_btn, const AliasCase& c) {
    ToneSettings t{style, false, c.rate, c.tone_hz, all_btn};
    const auto off = test::tone_spectrum(t);
    t.hq = true;
    const auto on = test::tone_spectrum(t);
    double change = 0.0;
    for (int k : test::harmonic_bins(on.tone_bin)) {
        if (k == on.tone_bin || double(k) * c.rate / test::kSpectrumSize > 20000.0 || test::relative_db(off, k) < -100.0)
            continue;
        change = std::max(change, std::fabs(level_change_db(on, off, k)));
    }
    return {test::worst_alias_db(off), test::worst_alias_db(on), change, level_change_db(on, off, on.tone_bin)};
}

// Opto's aliases all come from its shaper; Punch's and FET's at 11 kHz too,
// while what remains of theirs, like all of Clean's, comes from the gain's
// ripple, which the detector makes at the base rate.
TEST(Hq, RemovesTheShapersAliasesAndKeepsTheirHarmonics) {
    for (uint8_t style = 0; style < 4; ++style)
        for (bool all_btn : {false, true}) {
            if (all_btn && style != kFet) continue;
            std::printf("%s%s\n   rate   tone  alias off  alias on  harmonics moved  fundamental moved\n", kStyleNames[style],
                        all_btn ? " all buttons" : "");
            for (const AliasCase& c : kAliasCases) {
                const Figures f = figures(style, all_btn, c);
                std::printf("  %5.0f  %5.0f  %8.1f  %8.1f  %8.2f dB  %+10.2f dB\n", c.rate, c.tone_hz, f.alias_off,
                            f.alias_on, f.harmonic_change, f.fundamental_change);
                SCOPED_TRACE(testing::Message() << kStyleNames[style] << " " << c.rate << " Hz, " << c.tone_hz << " Hz");
                // The residual holds little of the fundamental (the linear
                // part's fitted slope), so its late arrival leaves the level.
                EXPECT_LE(f.harmonic_change, 0.5);
                EXPECT_LE(std::fabs(f.fundamental_change), 0.05);
                if (style == kClean) {
                    EXPECT_EQ(f.alias_on, f.alias_off) << "nothing to oversample";
                } else if (style == kOpto) {
                    EXPECT_LE(f.alias_on, c.rate > 90000 ? -100.0 : -90.0);
                } else if (c.tone_hz > 10000 && c.rate < 90000) {
                    EXPECT_LE(f.alias_on, f.alias_off - 18.0);
                }
            }
        }
}

// The fast engine's HQ on every instruction set this processor runs, beside
// the exact engine's.
TEST(Hq, FastEngineRemovesThemAsTheExactOneDoes) {
    for (const char* target : fast_engine_targets()) {
        if (!use_fast_engine_target(target)) continue;
        for (uint8_t style : {kPunch, kOpto, kFet})
            for (const AliasCase& c : {AliasCase{44100, 11000}, AliasCase{48000, 7000}}) {
                SCOPED_TRACE(testing::Message() << target << " " << kStyleNames[style] << " " << c.rate << " Hz, "
                                                << c.tone_hz << " Hz");
                const ToneSettings t{style, true, c.rate, c.tone_hz};
                const double exact = test::worst_alias_db(test::tone_spectrum(t, Engine::reference));
                const double fast = test::worst_alias_db(test::tone_spectrum(t, Engine::fast));
                EXPECT_LE(fast, std::max(exact + 3.0, -120.0)) << "-120 dB: both at the rounding floor";
            }
    }
    use_fast_engine_target(fast_engine_targets().front());
}

// The left output of a compressed 11 kHz tone through FET at 48 kHz, HQ
// switched to `later` at frame `at` (from the other position).
std::vector<float> toggled_render(bool later, uint32_t at, Engine engine) {
    constexpr float kRate = 48000;
    constexpr uint32_t kFrames = 9600;
    CompPlugin plugin;
    plugin.engine = engine;
    CompParams& p = *plugin.params_handle;
    p.style.set_plain(float(kFet));
    p.thresh.set_plain(-30.0f);
    p.ratio.set_plain(8.0f);
    p.makeup.set_plain(12.0f);
    p.hq.set_plain(later ? 0.0f : 1.0f);
    plugin.initialize({"toggle", 2, 0}, kRate);
    fw::settle_smoothers(p, kRate);
    std::vector<float> left(kFrames), right(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) left[i] = right[i] = 0.9f * std::sin(2.0f * 3.14159265f * 11000.0f * float(i) / kRate);
    for (uint32_t from = 0; from < kFrames; from += 100) {
        if (from == at) p.hq.set_plain(later ? 1.0f : 0.0f);
        float* channels[] = {left.data() + from, right.data() + from};
        fw::ProcessBlock view;
        view.main = {channels, 2};
        view.frames = 100;
        plugin.process(view);
    }
    return left;
}

// Switching HQ glides over 5 ms from one output to the other: a millisecond
// in, the output has moved less than half as far from where it was as it
// will, whichever way and in either engine. Switched on, the linear part's
// fit starts afresh and takes its own time (two poles at 10 Hz): 80 ms on,
// what remains is under a hundredth of the switch's difference.
TEST(Hq, SwitchingGlidesWithoutAClick) {
    constexpr uint32_t kAt = 4800, kMillisecond = 48;
    for (Engine engine : {Engine::reference, Engine::fast})
        for (bool later : {true, false}) {
            SCOPED_TRACE(testing::Message() << (engine == Engine::fast ? "fast " : "reference ") << "to " << later);
            const std::vector<float> before = toggled_render(later, 1u << 30, engine);
            const std::vector<float> after = toggled_render(!later, 1u << 30, engine);
            const std::vector<float> toggled = toggled_render(later, kAt, engine);
            float early = 0.0f, settled = 0.0f;
            for (uint32_t i = kAt; i < kAt + kMillisecond; ++i) early = std::max(early, std::fabs(toggled[i] - before[i]));
            for (uint32_t i = kAt + 20 * kMillisecond; i < kAt + 40 * kMillisecond; ++i)
                settled = std::max(settled, std::fabs(after[i] - before[i]));
            EXPECT_GT(settled, 0.0f);
            EXPECT_LT(early, 0.5f * settled);
            float late = 0.0f;
            for (uint32_t i = kAt + 80 * kMillisecond; i < kAt + 100 * kMillisecond; ++i)
                late = std::max(late, std::fabs(toggled[i] - after[i]));
            EXPECT_LT(late, 0.01f * settled) << "settled on the new position";
        }
}

// Below the threshold HQ changes nothing a listener hears: an impulse comes
// out at once, and the response is the one without HQ, flat to 20 kHz, for
// the wet signal and a half mix alike.
TEST(Hq, ImpulseBelowThresholdComesOutAtOnceAndFlat) {
    constexpr float kRate = 44100;
    constexpr uint32_t kFrames = 4096;
    for (uint8_t style : {kPunch, kOpto, kFet})
        for (float mix : {1.0f, 0.5f}) {
            SCOPED_TRACE(testing::Message() << kStyleNames[style] << " mix " << mix);
            std::vector<float> response[2];
            for (bool hq : {false, true}) {
                CompPlugin plugin;
                plugin.engine = Engine::reference;
                CompParams& p = *plugin.params_handle;
                p.style.set_plain(float(style));
                p.hq.set_plain(hq ? 1.0f : 0.0f);
                p.mix.set_plain(mix);
                plugin.initialize({"impulse", 2, 0}, kRate);
                fw::settle_smoothers(p, kRate);
                std::vector<float> left(kFrames, 0.0f), right(kFrames, 0.0f);
                left[0] = right[0] = 0.01f;  // -40 dBFS, below the default threshold
                float* channels[] = {left.data(), right.data()};
                fw::ProcessBlock view;
                view.main = {channels, 2};
                view.frames = kFrames;
                plugin.process(view);
                response[hq] = left;
            }
            const auto peak = std::max_element(response[1].begin(), response[1].end(),
                                               [](float a, float b) { return std::fabs(a) < std::fabs(b); });
            EXPECT_LE(peak - response[1].begin(), 1);
            const auto on = test::power_spectrum(response[1]), off = test::power_spectrum(response[0]);
            const auto at_1k = size_t(1000.0 * kFrames / kRate);
            for (size_t k = 1; k <= size_t(20000.0 * kFrames / kRate); ++k) {
                EXPECT_NEAR(10.0 * std::log10(on[k] / off[k]), 0.0, 0.01) << k * kRate / kFrames << " Hz";
                EXPECT_NEAR(10.0 * std::log10(on[k] / on[at_1k]), 0.0, 0.1) << k * kRate / kFrames << " Hz";
            }
        }
}

}  // namespace
}  // namespace veltrano
