// The fast engine against the reference engine, through the block loop: two
// instances with the same settings, signal and block sizes, one running each
// engine, held to the contract in engine_agreement.h.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "comp_plugin.h"
#include "dsp/fast_engine.h"
#include "engine_agreement.h"
#include "test_noise.h"

namespace veltrano {
namespace {

constexpr float kTwoPi = 6.2831853f;

enum class Signal { program, sweep, silence_after_loud, square, bad_bursts };

// Half a second of each case. Unoptimised (sanitizer) builds run a tenth of
// one, which still reaches every automation move and the release tail of the
// loud-then-silent signal (loud for its first half), so that the narrowest
// instruction set takes minutes there rather than a quarter of an hour.
#ifdef NDEBUG
constexpr float kCaseSeconds = 0.5f;
#else
constexpr float kCaseSeconds = 0.1f;
#endif

using test::Noise;

float program_sample(float t, uint32_t channel, Noise& noise) {
    const float beat = std::fmod(t, 0.25f);
    const float kick = 0.8f * std::exp(-beat * 30.0f) * std::sin(kTwoPi * 55.0f * beat);
    const float chord = 0.2f * (std::sin(kTwoPi * 220.0f * t) + std::sin(kTwoPi * 277.2f * t + float(channel)));
    return (channel == 0 ? 1.0f : 0.4f) * kick + chord + 0.05f * noise.next();
}

std::vector<float> make_signal(Signal kind, uint32_t frames, float rate, uint32_t channel) {
    Noise noise{11u + 31u * channel};
    std::vector<float> out(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const float t = float(i) / rate;
        switch (kind) {
            case Signal::program: out[i] = program_sample(t, channel, noise); break;
            case Signal::sweep: {
                // 20 Hz to 20 kHz over the signal, exponentially.
                const float seconds = float(frames) / rate;
                const float k = std::log(1000.0f) / seconds;
                out[i] = 0.9f * std::sin(kTwoPi * 20.0f * (std::exp(k * t) - 1.0f) / k + float(channel));
                break;
            }
            case Signal::silence_after_loud: out[i] = t < 0.5f * kCaseSeconds ? program_sample(t, channel, noise) : 0.0f; break;
            case Signal::square: out[i] = std::fmod(t * (100.0f + 30.0f * float(channel)), 1.0f) < 0.5f ? 1.0f : -1.0f; break;
            case Signal::bad_bursts: {
                out[i] = program_sample(t, channel, noise);
                const uint32_t at = i % 9000;
                if (channel == 0 && at == 4000) out[i] = NAN;
                if (channel == 1 && at == 6000) out[i] = INFINITY;
                if (channel == 0 && at == 6500) out[i] = -INFINITY;
                break;
            }
        }
    }
    return out;
}

struct Case {
    int style, mode, split;
    uint32_t block;
    float rate;
    Signal signal;
    bool loud_match, filters, auto_makeup, extra;  // extra: all buttons, auto release and hold
};

std::string describe(const Case& c) {
    char text[200];
    std::snprintf(text, sizeof text, "style %d mode %d split %d block %u rate %.0f signal %d match %d filters %d auto %d extra %d",
                  c.style, c.mode, c.split, c.block, double(c.rate), int(c.signal), c.loud_match, c.filters,
                  c.auto_makeup, c.extra);
    return text;
}

// Every character, stereo mode and split, with the other dimensions turning
// through their values so that each meets every one of them several times.
std::vector<Case> all_cases() {
    constexpr uint32_t kBlocks[] = {1, 37, 64, 512, 4096};
    constexpr float kRates[] = {44100, 48000, 96000, 192000};
    constexpr Signal kSignals[] = {Signal::program, Signal::sweep, Signal::silence_after_loud, Signal::square,
                                   Signal::bad_bursts};
    std::vector<Case> cases;
    int i = 0;
    for (int style = 0; style < 4; ++style)
        for (int mode = 0; mode < 4; ++mode)
            for (int split = 0; split < 3; ++split, ++i)
                cases.push_back({style, mode, split, kBlocks[i % 5], kRates[(i / 5) % 4], kSignals[(i / 3) % 5],
                                 i % 2 == 1, i % 3 == 0, i % 4 == 1, i % 5 < 2});
    return cases;
}

struct Worst {
    double sample = 0, reduction_db = 0;
};

// Both instances of a pair, driven identically.
struct EnginePair {
    CompPlugin fast, reference;

    explicit EnginePair(const Case& c) {
        reference.engine = Engine::reference;
        for (CompPlugin* plugin : {&fast, &reference}) configure(*plugin->params_handle, c);
        for (CompPlugin* plugin : {&fast, &reference}) {
            plugin->initialize({"Stereo", 2, 0}, c.rate);
            fw::settle_smoothers(*plugin->params_handle, c.rate);
        }
    }

    static void configure(CompParams& p, const Case& c) {
        p.style.set_plain(float(c.style));
        p.stereo_mode.set_plain(float(c.mode));
        p.split.set_plain(float(c.split));
        p.thresh.set_plain(-24.0f);
        p.loud_match.set_plain(c.loud_match ? 1.0f : 0.0f);
        p.auto_makeup.set_plain(c.auto_makeup ? 1.0f : 0.0f);
        if (c.filters) {
            p.sc_hpf.set_plain(120.0f);
            p.sc_lpf.set_plain(6000.0f);
        }
        if (c.extra) {
            p.all_btn.set_plain(1.0f);
            p.auto_rel.set_plain(1.0f);
            p.hold.set_plain(15.0f);
        }
    }

    template <typename F>
    void change(F&& f) {
        f(*fast.params_handle);
        f(*reference.params_handle);
    }

    // Runs one block of both instances over their own copies of the signal
    // and widens `worst` by what it sees.
    void run_block(std::vector<float> (&signal)[2], std::vector<float> (&copy)[2], uint32_t at, uint32_t n,
                   Worst& worst) {
        float* fast_ptrs[2] = {signal[0].data() + at, signal[1].data() + at};
        float* ref_ptrs[2] = {copy[0].data() + at, copy[1].data() + at};
        fast.process({{fast_ptrs, 2}, {}, n});
        reference.process({{ref_ptrs, 2}, {}, n});
        for (int ch = 0; ch < 2; ++ch)
            for (uint32_t i = at; i < at + n; ++i) {
                worst.sample = std::max(worst.sample, sample_difference(signal[ch][i], copy[ch][i]));
            }
        const auto last_gr = [](const CompPlugin& plugin) {
            const GrHistory& h = *plugin.history;
            return h.gr_db[(h.write_count.load() + kHistoryLength - 1) % kHistoryLength].load();
        };
        worst.reduction_db = std::max(worst.reduction_db, std::fabs(double(last_gr(fast)) - double(last_gr(reference))));
    }
};

INSTANTIATE_TEST_SUITE_P(FastEngine, EachTarget, ::testing::ValuesIn(fast_engine_targets()));

TEST_P(EachTarget, MatchesTheReferenceThroughTheBlockLoop) {
    ASSERT_STREQ(fast_engine_target(), GetParam());
    // The narrower instruction sets build the same code with fewer lanes:
    // half the cases keep them quick, chosen so that every character,
    // routing, split, block size, rate, signal and switch still appears.
    const bool widest_here = std::strcmp(GetParam(), widest) == 0;
    Worst overall;
    const std::vector<Case> cases = all_cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        if (!widest_here && (i + i / 3 + i / 12) % 2 != 0) continue;
        const Case& c = cases[i];
        SCOPED_TRACE(describe(c));
        EnginePair pair(c);
        const auto frames = uint32_t(kCaseSeconds * c.rate);
        std::vector<float> signal[2] = {make_signal(c.signal, frames, c.rate, 0), make_signal(c.signal, frames, c.rate, 1)};
        std::vector<float> copy[2] = {signal[0], signal[1]};
        Worst worst;
        // Automation in the middle of blocks: the smoothed values, then the
        // per-block ones, each arriving at a position no block starts at.
        const uint32_t moves[] = {frames * 2 / 5 + 3, frames * 11 / 20 + 5, frames * 7 / 10 + 1};
        uint32_t at = 0;
        while (at < frames) {
            uint32_t n = std::min(c.block, frames - at);
            for (uint32_t m = 0; m < 3; ++m)
                if (at < moves[m] && moves[m] < at + n) n = moves[m] - at;  // the framework splits here
            pair.run_block(signal, copy, at, n, worst);
            at += n;
            if (at == moves[0]) pair.change([](CompParams& p) {
                p.thresh.set_plain(-36.0f);
                p.ratio.set_plain(8.0f);
                p.makeup.set_plain(3.0f);
                p.mix.set_plain(0.7f);
            });
            if (at == moves[1]) pair.change([](CompParams& p) {
                p.knee.set_plain(0.0f);
                p.atk.set_plain(0.5f);
                p.rel.set_plain(40.0f);
                p.range.set_plain(12.0f);
            });
            if (at == moves[2]) pair.change([](CompParams& p) {
                p.thresh.set_plain(-12.0f);
                p.ratio.set_plain(1.0f);
                p.loud_match.set_plain(1.0f - p.loud_match.plain());
                p.mix.set_plain(1.0f);
            });
        }
        EXPECT_LE(worst.sample, kSampleTolerance);
        EXPECT_LE(worst.reduction_db, kReductionToleranceDb);
        overall.sample = std::max(overall.sample, worst.sample);
        overall.reduction_db = std::max(overall.reduction_db, worst.reduction_db);
    }
    std::printf("%s: largest difference %.3g per sample, %.3g dB of reduction\n", GetParam(), overall.sample,
                overall.reduction_db);
}

// Both engines through case c in whole blocks, after `setup` changed both
// instances' settings.
template <typename F>
void expect_agreement(const Case& c, F&& setup) {
    SCOPED_TRACE(describe(c));
    EnginePair pair(c);
    pair.change(setup);
    const auto frames = uint32_t(kCaseSeconds * c.rate);
    std::vector<float> signal[2] = {make_signal(c.signal, frames, c.rate, 0), make_signal(c.signal, frames, c.rate, 1)};
    std::vector<float> copy[2] = {signal[0], signal[1]};
    Worst worst;
    for (uint32_t at = 0; at < frames; at += c.block)
        pair.run_block(signal, copy, at, std::min(c.block, frames - at), worst);
    EXPECT_LE(worst.sample, kSampleTolerance);
    EXPECT_LE(worst.reduction_db, kReductionToleranceDb);
}

// FET listens to its own shaped output. With the makeup up, a loud sweep
// drives the shaper's argument through the whole range of its tanh, beyond
// 2 and beyond 9, where the detector's own tanh takes its longer forms.
TEST_P(EachTarget, FetMatchesTheReferenceWithItsShaperSaturated) {
    for (const int mode : {kStereo, kDualMono, kMidOnly, kSideOnly})
        expect_agreement({kFet, mode, 0, 512, 48000, Signal::sweep, false, false, false, false}, [](CompParams& p) {
            p.makeup.set_plain(24.0f);
            p.thresh.set_plain(-6.0f);
        });
}

// FET at its fastest attack (0.05 ms), 20:1 with a hard knee (all buttons)
// and far over the threshold: at each onset the feedback moves the reduction
// by decibels within a few samples, more than some pieces settle in their
// passes, so those go through the serial chain between pieces that settle.
TEST_P(EachTarget, FetMatchesTheReferenceAtItsFastestAttack) {
    for (const int mode : {kStereo, kDualMono, kMidOnly, kSideOnly})
        for (const float rate : {44100.0f, 192000.0f})
            expect_agreement({kFet, mode, 0, 512, rate, Signal::program, false, false, false, false}, [](CompParams& p) {
                p.atk.set_plain(0.0f);
                p.all_btn.set_plain(1.0f);
                p.thresh.set_plain(-40.0f);
                p.makeup.set_plain(12.0f);
            });
}

TEST(FastEngine, AuditionAndBypassAreExact) {
    for (const bool listen : {true, false}) {
        Case c{1, 1, 0, 300, 48000, Signal::program, true, true, false, false};
        EnginePair pair(c);
        pair.change([&](CompParams& p) {
            p.sc_listen.set_plain(listen ? 1.0f : 0.0f);
            p.bypass.set_plain(listen ? 0.0f : 1.0f);
        });
        const uint32_t frames = 9000;
        std::vector<float> signal[2] = {make_signal(c.signal, frames, c.rate, 0), make_signal(c.signal, frames, c.rate, 1)};
        std::vector<float> copy[2] = {signal[0], signal[1]};
        Worst worst;
        for (uint32_t at = 0; at < frames; at += 300) pair.run_block(signal, copy, at, 300, worst);
        EXPECT_EQ(worst.sample, 0.0) << (listen ? "audition" : "bypass");
        EXPECT_EQ(worst.reduction_db, 0.0);
    }
}

}  // namespace
}  // namespace veltrano
