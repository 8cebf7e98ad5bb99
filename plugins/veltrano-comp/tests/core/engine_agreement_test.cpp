// The fast engine against the reference over the whole parameter space: each
// case draws every parameter from its whole range (its ends often), a sample
// rate, a signal and host block sizes from 1 to 4096 frames, then moves
// random parameters (characters and switches included) at random offsets
// while both engines run. A fixed seed makes every case reproducible; a
// failure prints the case's number and settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "comp_plugin.h"
#include "dsp/fast_engine.h"
#include "engine_agreement.h"
#include "test_noise.h"

namespace veltrano {
namespace {

constexpr float kTwoPi = 6.2831853f;

#ifdef NDEBUG
constexpr int kCases = 300;
constexpr float kMaxSeconds = 0.4f;
#else
constexpr int kCases = 40;
constexpr float kMaxSeconds = 0.1f;
#endif

using Rng = std::mt19937;

float uniform(Rng& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
bool chance(Rng& rng, float p) { return uniform(rng, 0.0f, 1.0f) < p; }

enum class Signal { drums, sweep, noise, silence_then_burst, dc, steps, impulses, denormal, count };

const char* name(Signal s) {
    static const char* const kNames[] = {"drums", "sweep", "noise", "silence then burst", "dc", "steps", "impulses", "denormal"};
    return kNames[int(s)];
}

// One channel of a case's input, at `gain` (linear).
std::vector<float> make_signal(Signal kind, uint32_t frames, float rate, uint32_t channel, float gain) {
    test::Noise noise{17u + 101u * channel};
    std::vector<float> out(frames);
    const float seconds = float(frames) / rate;
    for (uint32_t i = 0; i < frames; ++i) {
        const float t = float(i) / rate;
        float v = 0.0f;
        switch (kind) {
            case Signal::drums: {
                const float beat = std::fmod(t, 0.125f + 0.05f * float(channel));
                v = std::exp(-beat * 40.0f) * std::sin(kTwoPi * 60.0f * beat) + 0.3f * std::exp(-beat * 200.0f) * noise.next();
                break;
            }
            case Signal::sweep: {
                const float k = std::log(1000.0f) / seconds;
                v = std::sin(kTwoPi * 20.0f * (std::exp(k * t) - 1.0f) / k + float(channel));
                break;
            }
            case Signal::noise: v = noise.next(); break;
            case Signal::silence_then_burst: v = t < 0.6f * seconds ? 0.0f : noise.next(); break;
            case Signal::dc: v = channel == 0 ? 1.0f : -0.5f; break;
            case Signal::steps: {
                // Steady levels that hold for 70 ms, silence among them.
                static constexpr float kLevels[] = {1.0f, 0.0f, 0.3f, 0.7f, 0.0f, 0.05f};
                v = kLevels[uint32_t(t / 0.07f) % 6] * (channel == 0 ? 1.0f : -0.8f);
                break;
            }
            case Signal::impulses: v = i % (997 + 13 * channel) == 0 ? 1.0f : 0.0f; break;
            case Signal::denormal: v = 1e-39f * noise.next(); break;
            case Signal::count: break;
        }
        out[i] = gain * v;
    }
    return out;
}

// A normalized value over the parameter's whole range: its ends a third of
// the time, just inside them (a ratio a hair above 1, the slowest attack but
// one) a sixth.
double draw_normalized(Rng& rng) {
    const float u = uniform(rng, 0.0f, 6.0f);
    if (u < 1.0f) return 0.0;
    if (u < 2.0f) return 1.0;
    if (u < 2.5f) return uniform(rng, 0.0f, 1e-3f);
    if (u < 3.0f) return 1.0 - uniform(rng, 0.0f, 1e-3f);
    return uniform(rng, 0.0f, 1.0f);
}

// Parameters this test leaves alone: bypass and the audition run the
// reference's own code in both engines.
bool drawn(std::string_view id) { return id != "bypass" && id != "sc_listen"; }

struct Move {
    uint32_t at;
    std::vector<std::pair<size_t, double>> values;  // parameter index, normalized
};

size_t index_of(const CompParams& params, std::string_view id) {
    const auto map = params.param_map();
    return size_t(std::find_if(map.begin(), map.end(), [&](const fw::ParamEntry& e) { return e.id == id; }) - map.begin());
}

struct Case {
    int number;
    float rate;
    Signal signal;
    float gain_db;
    uint32_t frames;
    std::vector<double> start;  // normalized, per parameter
    std::vector<Move> moves;
    uint32_t seed;
};

Case draw_case(int number) {
    Rng rng(0x5eed0000u + uint32_t(number));
    Case c{number, 0, Signal::drums, 0, 0, {}, {}, uint32_t(rng())};
    constexpr float kRates[] = {22050, 44100, 48000, 88200, 96000, 176400, 192000};
    c.rate = chance(rng, 0.7f) ? kRates[rng() % 7] : uniform(rng, 22050.0f, 192000.0f);
    c.signal = Signal(rng() % uint32_t(Signal::count));
    c.gain_db = uniform(rng, -60.0f, 12.0f);
    c.frames = uint32_t(uniform(rng, 0.1f, 1.0f) * kMaxSeconds * c.rate);
    const CompParams params;
    const auto map = params.param_map();
    for (const fw::ParamEntry& entry : map) c.start.push_back(drawn(entry.id) ? draw_normalized(rng) : entry.param->default_normalized());
    // A quarter of the cases hold a steady level over the threshold at a
    // ratio a hair above 1 and a slow attack: targets a small fraction of a
    // dB, approached in steps smaller than the envelopes' flush limit.
    if (chance(rng, 0.25f)) {
        c.signal = Signal::dc;
        c.start[index_of(params, "ratio")] = uniform(rng, 0.0f, 0.06f);
        c.start[index_of(params, "atk")] = uniform(rng, 0.8f, 1.0f);
        c.gain_db = std::min(params.thresh.to_plain(c.start[index_of(params, "thresh")]) + uniform(rng, -1.0f, 12.0f), 12.0f);
    }
    const int moves = int(rng() % 6);
    for (int m = 0; m < moves; ++m) {
        Move move{uint32_t(rng() % c.frames), {}};
        // Half the moves turn a switch or a choice (character, routing, split,
        // auto release...), where one engine's path hands over to another.
        const int count = 1 + int(rng() % 3);
        for (int k = 0; k < count; ++k) {
            const bool a_switch = k == 0 && chance(rng, 0.5f);
            size_t index;
            do index = rng() % map.size();
            while (!drawn(map[index].id) || (a_switch && map[index].param->kind() == fw::ParamKind::Float));
            move.values.emplace_back(index, draw_normalized(rng));
        }
        c.moves.push_back(move);
    }
    std::sort(c.moves.begin(), c.moves.end(), [](const Move& a, const Move& b) { return a.at < b.at; });
    return c;
}

std::string describe(const Case& c) {
    const CompParams params;
    const auto map = params.param_map();
    std::ostringstream text;
    const auto setting = [&](size_t index, double value) -> std::ostringstream& {
        text << ' ' << map[index].id << '=' << map[index].param->format_with_unit(map[index].param->to_plain(value));
        return text;
    };
    text << "case " << c.number << ": " << c.rate << " Hz, " << name(c.signal) << " at " << c.gain_db << " dBFS, "
         << c.frames << " frames;";
    for (size_t i = 0; i < map.size(); ++i) setting(i, c.start[i]);
    for (const Move& m : c.moves) {
        text << "; at " << m.at << ":";
        for (const auto& [index, value] : m.values) setting(index, value);
    }
    return text.str();
}

// What one engine made of a case: the output, and each host block's deepest
// reduction (the history point it published) with where the block ended.
struct Rendered {
    std::vector<float> out[2];
    std::vector<std::pair<uint32_t, float>> reductions;
};

// Host blocks of 1 to 4096 frames, short ones as often as long ones; or all
// of `fixed` frames.
struct Blocks {
    uint32_t fixed = 0;
    uint32_t next(Rng& rng) const { return fixed ? fixed : uint32_t(std::exp2(uniform(rng, 0.0f, 12.0f))); }
};

Rendered render(const Case& c, Engine engine, Blocks blocks) {
    CompPlugin plugin;
    plugin.engine = engine;
    const auto map = plugin.params_handle->param_map();
    for (size_t i = 0; i < map.size(); ++i) map[i].param->set_normalized(c.start[i]);
    plugin.initialize({"Stereo with sidechain", 2, 2}, c.rate);
    fw::settle_smoothers(*plugin.params_handle, c.rate);

    const float gain = std::pow(10.0f, c.gain_db / 20.0f);
    Rendered r;
    std::vector<float> sidechain[2];
    for (uint32_t ch = 0; ch < 2; ++ch) {
        r.out[ch] = make_signal(c.signal, c.frames, c.rate, ch, gain);
        sidechain[ch] = make_signal(Signal::drums, c.frames, c.rate, ch + 2, 0.5f);
    }
    Rng rng(c.seed);
    size_t next_move = 0;
    for (uint32_t at = 0; at < c.frames;) {
        uint32_t n = std::min(blocks.next(rng), c.frames - at);
        // The framework splits a host block where a parameter moves.
        if (next_move < c.moves.size() && c.moves[next_move].at > at) n = std::min(n, c.moves[next_move].at - at);
        float* sc[2] = {sidechain[0].data() + at, sidechain[1].data() + at};
        float* main[2] = {r.out[0].data() + at, r.out[1].data() + at};
        const fw::AudioBuffer aux[1] = {{sc, 2}};
        plugin.process({{main, 2}, aux, n});
        at += n;
        const GrHistory& h = *plugin.history;
        r.reductions.emplace_back(at, h.gr_db[(h.write_count.load() + kHistoryLength - 1) % kHistoryLength].load());
        for (; next_move < c.moves.size() && c.moves[next_move].at <= at; ++next_move)
            for (const auto& [index, value] : c.moves[next_move].values) map[index].param->set_normalized(value);
    }
    return r;
}

struct Worst {
    double sample = 0, reduction_db = 0;
    uint32_t sample_at = 0;
    void widen(const Worst& o) {
        if (o.sample > sample) sample = o.sample, sample_at = o.sample_at;
        reduction_db = std::max(reduction_db, o.reduction_db);
    }
    bool within_contract() const { return sample <= kSampleTolerance && reduction_db <= kReductionToleranceDb; }
};

// Every sample relative to max(1, |sample|); the reductions of blocks that
// ended at the same frame.
Worst compare(const Rendered& a, const Rendered& b) {
    Worst worst;
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < a.out[ch].size(); ++i) {
            const double difference = sample_difference(a.out[ch][i], b.out[ch][i]);
            if (difference > worst.sample) worst.sample = difference, worst.sample_at = uint32_t(i);
        }
    for (size_t i = 0, j = 0; i < a.reductions.size() && j < b.reductions.size();) {
        if (a.reductions[i].first == b.reductions[j].first)
            worst.reduction_db = std::max(worst.reduction_db,
                                          std::fabs(double(a.reductions[i].second) - double(b.reductions[j].second)));
        a.reductions[i].first < b.reductions[j].first ? ++i : ++j;
    }
    return worst;
}

std::string report(const Case& c, const Worst& worst) {
    std::ostringstream text;
    text << describe(c) << "\n  largest difference " << worst.sample << " (frame " << worst.sample_at << "), "
         << worst.reduction_db << " dB of reduction";
    return text.str();
}

Worst fast_against_reference(const Case& c) {
    return compare(render(c, Engine::fast, {}), render(c, Engine::reference, {}));
}

TEST_P(EachTarget, AgreesWithTheReferenceOverTheWholeParameterSpace) {
    ASSERT_STREQ(fast_engine_target(), GetParam());
    Worst overall;
    int failures = 0;
    for (int number = 0; number < kCases; ++number) {
        const Case c = draw_case(number);
        const Worst worst = fast_against_reference(c);
        overall.widen(worst);
        if (!worst.within_contract()) {
            ++failures;
            ADD_FAILURE() << report(c, worst);
        }
    }
    std::printf("%s: %d cases, %d over; largest difference %.3g relative, %.3g dB of reduction\n", GetParam(), kCases,
                failures, overall.sample, overall.reduction_db);
}

// A case from plain settings (the rest at their defaults) and moves at
// given frames.
using Settings = std::vector<std::pair<std::string_view, float>>;

Case scenario(float rate, Signal signal, float gain_db, float seconds, const Settings& start,
              const std::vector<std::pair<uint32_t, Settings>>& moves = {}) {
    const CompParams params;
    const auto map = params.param_map();
    Case c{-1, rate, signal, gain_db, uint32_t(seconds * rate), {}, {}, 1};
    for (const fw::ParamEntry& entry : map) c.start.push_back(entry.param->default_normalized());
    for (const auto& [id, plain] : start) c.start[index_of(params, id)] = map[index_of(params, id)].param->to_normalized(plain);
    for (const auto& [at, settings] : moves) {
        Move move{at, {}};
        for (const auto& [id, plain] : settings) move.values.emplace_back(index_of(params, id), map[index_of(params, id)].param->to_normalized(plain));
        c.moves.push_back(move);
    }
    return c;
}

// Cases where the engines once parted: the slow envelope left behind by
// FET's settled detectors, read after a move to Opto or to auto release;
// attack steps too small to leave 0 dB, which the reference flushes on
// every sample.
TEST_P(EachTarget, AgreesWhereTheEnginesOnceParted) {
    const Case cases[] = {
        scenario(48000, Signal::noise, -6, 1.0f, {{"style", 3}, {"thresh", -30}, {"ratio", 4}, {"rel", 1000}},
                 {{24000, {{"style", 2}}}}),
        scenario(48000, Signal::drums, 0, 1.5f,
                 {{"style", 3}, {"thresh", -40}, {"ratio", 20}, {"rel", 10}, {"atk", 0.1f}, {"knee", 0}},
                 {{48000, {{"auto_rel", 1}}}}),
        scenario(192000, Signal::dc, -20, 0.5f, {{"style", 1}, {"ratio", 1.001f}, {"thresh", -40}, {"knee", 0}, {"atk", 100}}),
        scenario(192000, Signal::dc, -20, 0.5f, {{"style", 2}, {"ratio", 1.001f}, {"thresh", -40}, {"knee", 0}, {"atk", 100}}),
    };
    for (const Case& c : cases) {
        const Worst worst = fast_against_reference(c);
        EXPECT_TRUE(worst.within_contract()) << report(c, worst);
    }
}

// A host's small blocks, where the output loudness of one run is stepped in
// the next: the match switched on after a stretch without it, around a
// bypass and a change of character.
TEST_P(EachTarget, AgreesAtSmallBlocksAsTheMatchComesAndGoes) {
    const Case cases[] = {
        scenario(48000, Signal::drums, 0, 1.0f, {{"thresh", -30}},
                 {{12000, {{"bypass", 1}}}, {12500, {{"bypass", 0}}}, {24000, {{"loud_match", 1}}},
                  {36000, {{"loud_match", 0}, {"style", 3}}}, {40000, {{"loud_match", 1}}}}),
        scenario(44100, Signal::noise, -6, 1.0f, {{"style", 3}, {"stereo_mode", 1}},
                 {{20000, {{"loud_match", 1}}}, {30000, {{"style", 2}, {"loud_match", 0}}}}),
    };
    for (const Case& c : cases)
        for (const uint32_t block : {16u, 32u, 64u}) {
            const Worst worst = compare(render(c, Engine::fast, {block}), render(c, Engine::reference, {block}));
            EXPECT_TRUE(worst.within_contract()) << block << "-frame blocks; " << report(c, worst);
        }
}

// The reference gives the same bits at every block size; the fast engine,
// which splits runs at block ends, the same output within 1e-5.
TEST_P(EachTarget, OutputDoesNotDependOnTheBlockSize) {
    const Case cases[] = {
        scenario(48000, Signal::drums, 0, 0.5f, {}),
        scenario(192000, Signal::dc, -20, 0.5f, {{"style", 1}, {"ratio", 1.001f}, {"thresh", -40}, {"knee", 0}, {"atk", 100}}),
        scenario(96000, Signal::noise, -6, 0.5f, {{"style", 3}, {"thresh", -30}, {"auto_rel", 1}}),
    };
    for (const Case& c : cases) {
        const Rendered whole = render(c, Engine::fast, {4096});
        for (const uint32_t block : {1u, 7u, 64u, 513u}) {
            const Worst worst = compare(render(c, Engine::fast, {block}), whole);
            EXPECT_LE(worst.sample, 1e-5) << block << "-frame blocks; " << report(c, worst);
        }
    }
}

}  // namespace
}  // namespace veltrano
