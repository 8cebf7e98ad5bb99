// Cost of the block loop per stereo frame, the fast engine and the reference
// engine side by side: one core, 48 kHz, program-like material at -3 dBFS
// peak that the default settings (threshold -24 dB, 4:1, 10/120 ms, 6 dB
// knee) compress by several dB. Each benchmark alternates the two engines
// over the same blocks and reports both costs and the speed-up, so the ratio
// holds on a noisy shared machine even when the absolute figures move.
// Small blocks show the fixed cost of a process call; a hundred instances
// taking turns show it with the caches shared as in a real project.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "comp_plugin.h"
#include "dsp/fast_engine.h"
#include "plugin/denormals.h"

namespace {

using veltrano::CompParams;
using veltrano::CompPlugin;
using veltrano::Engine;

constexpr float kRate = 48000.0f;
constexpr uint32_t kSignalFrames = 4 * 48000;
constexpr int kBlocksPerTiming = 32;  // blocks of one engine between clock reads

// Drums, bass and a pad, normalised to -3 dBFS peak.
std::vector<float> program_signal(uint32_t channel) {
    std::mt19937 rng(7 + channel);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> out(kSignalFrames);
    float peak = 0.0f;
    for (uint32_t i = 0; i < kSignalFrames; ++i) {
        const float t = float(i) / kRate;
        const float beat = std::fmod(t, 0.5f), off = std::fmod(t + 0.25f, 0.5f);
        const float kick = std::exp(-beat * 25.0f) * std::sin(6.2831853f * (50.0f + 60.0f * std::exp(-beat * 40.0f)) * beat);
        const float snare = 0.5f * std::exp(-off * 35.0f) * noise(rng);
        const float bass = 0.35f * std::sin(6.2831853f * 55.0f * t) * (0.6f + 0.4f * std::sin(6.2831853f * 0.5f * t));
        const float pad = 0.12f * (std::sin(6.2831853f * 220.0f * t) + std::sin(6.2831853f * 329.6f * t + float(channel)) +
                                   std::sin(6.2831853f * 440.0f * t * 1.002f));
        out[i] = kick + snare + bass + pad;
        peak = std::max(peak, std::fabs(out[i]));
    }
    const float scale = 0.70794578f / peak;  // -3 dBFS
    for (float& v : out) v *= scale;
    return out;
}

const std::vector<float>& source(uint32_t channel) {
    static const std::vector<float> signals[2] = {program_signal(0), program_signal(1)};
    return signals[channel];
}

struct Config {
    const char* name;
    int style, mode;
    uint32_t block;
    bool filters_and_match;
    uint32_t change_every;  // frames between parameter changes; 0: none
    bool fastest_attack = false;  // attack at its shortest, all buttons on
    float hold_ms = 0.0f;
    uint32_t instances = 1;  // taking turns block by block
    bool hq = false;  // the shapers oversampled, beside the same row without
};

// One instance with its own copy of the signal position and work buffers.
struct Runner {
    CompPlugin plugin;
    std::vector<float> work[2];
    uint32_t at = 0;
    bool flip = false;

    Runner(const Config& c, Engine engine, uint32_t start = 0) : at(start) {
        plugin.engine = engine;
        CompParams& p = *plugin.params_handle;
        p.style.set_plain(float(c.style));
        p.stereo_mode.set_plain(float(c.mode));
        p.thresh.set_plain(-24.0f);
        if (c.filters_and_match) {
            p.sc_hpf.set_plain(100.0f);
            p.loud_match.set_plain(1.0f);
        }
        if (c.fastest_attack) {
            p.atk.set_plain(0.0f);
            p.all_btn.set_plain(1.0f);
        }
        p.hold.set_plain(c.hold_ms);
        p.hq.set_plain(c.hq ? 1.0f : 0.0f);
        plugin.initialize({"Stereo", 2, 0}, kRate);
        fw::settle_smoothers(p, kRate);
        for (auto& w : work) w.resize(c.block);
    }

    void block(const Config& c) {
        for (int ch = 0; ch < 2; ++ch) std::copy_n(source(ch).begin() + at, c.block, work[ch].begin());
        const uint32_t piece = c.change_every ? c.change_every : c.block;
        for (uint32_t from = 0; from < c.block; from += piece) {
            if (c.change_every) {
                // What the framework does with automation inside the block:
                // a change, then the frames up to the next one.
                flip = !flip;
                plugin.params_handle->thresh.set_plain(flip ? -24.0f : -23.5f);
            }
            float* channels[2] = {work[0].data() + from, work[1].data() + from};
            plugin.process({{channels, 2}, {}, std::min(piece, c.block - from)});
        }
        benchmark::DoNotOptimize(work[0].data());
        at = (at + c.block) % (kSignalFrames - c.block);
    }

    // Seconds for `blocks` blocks.
    double timed(const Config& c, int blocks) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b) block(c);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// Instances of one engine, each at its own place in the signal, taking turns
// block by block as a host's tracks do.
struct Runners {
    std::vector<std::unique_ptr<Runner>> instances;

    Runners(const Config& c, Engine engine) {
        for (uint32_t k = 0; k < c.instances; ++k)
            instances.push_back(std::make_unique<Runner>(c, engine, k * 4801 % (kSignalFrames - c.block)));
    }

    // Seconds for `blocks` blocks of every instance.
    double timed(const Config& c, int blocks) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
            for (auto& runner : instances) runner->block(c);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// VELTRANO_FAST_TARGET=SSE4 (or SCALAR) measures a narrower instruction set
// than the widest this processor offers. Chosen on the first benchmark's
// start, once the engine's list of instruction sets exists.
void use_requested_target() {
    static const bool chosen = [] {
        const char* name = std::getenv("VELTRANO_FAST_TARGET");
        if (name && !veltrano::use_fast_engine_target(name)) {
            std::fprintf(stderr, "process_bench: no instruction set \"%s\" here\n", name);
            std::exit(2);
        }
        return true;
    }();
    (void)chosen;
}

void BM_Process(benchmark::State& state, Config c) {
    use_requested_target();
    // The signal is made before the clock runs: the first benchmark would
    // otherwise charge its making to the fast engine's first blocks.
    benchmark::DoNotOptimize(source(0).data());
    benchmark::DoNotOptimize(source(1).data());
    Runners fast(c, Engine::fast), reference(c, Engine::reference);
    fw::ScopedFlushDenormals ftz;
    double fast_seconds = 0, reference_seconds = 0;
    for (auto _ : state) {
        fast_seconds += fast.timed(c, kBlocksPerTiming);
        reference_seconds += reference.timed(c, kBlocksPerTiming);
    }
    const double frames = double(state.iterations()) * kBlocksPerTiming * c.block * c.instances;
    state.counters["fast_ns"] = fast_seconds * 1e9 / frames;
    state.counters["reference_ns"] = reference_seconds * 1e9 / frames;
    state.counters["speedup"] = reference_seconds / fast_seconds;
    state.SetLabel(std::string(c.name) + " [" + veltrano::fast_engine_target() + "]");
}

const Config kConfigs[] = {
    {"Clean Stereo", 0, 0, 512, false, 0},
    {"Clean Dual Mono", 0, 1, 512, false, 0},
    {"Clean Mid Only", 0, 2, 512, false, 0},
    {"Clean Side Only", 0, 3, 512, false, 0},
    {"Punch Stereo", 1, 0, 512, false, 0},
    {"Punch Dual Mono", 1, 1, 512, false, 0},
    {"Opto Stereo", 2, 0, 512, false, 0},
    {"Opto Dual Mono", 2, 1, 512, false, 0},
    {"FET Stereo", 3, 0, 512, false, 0},
    {"FET Dual Mono", 3, 1, 512, false, 0},
    {"FET Mid Only", 3, 2, 512, false, 0},
    {"FET Side Only", 3, 3, 512, false, 0},
    {"Clean Stereo HQ", 0, 0, 512, false, 0, false, 0.0f, 1, true},
    {"Punch Stereo HQ", 1, 0, 512, false, 0, false, 0.0f, 1, true},
    {"Opto Stereo HQ", 2, 0, 512, false, 0, false, 0.0f, 1, true},
    {"FET Stereo HQ", 3, 0, 512, false, 0, false, 0.0f, 1, true},
    {"FET Dual Mono HQ", 3, 1, 512, false, 0, false, 0.0f, 1, true},
    {"Clean sc_hpf 100 Hz + loudness match", 0, 0, 512, true, 0},
    {"Clean Stereo, a change every 16 frames", 0, 0, 512, false, 16},
    {"FET Stereo, all buttons, fastest attack", 3, 0, 512, false, 0, true},
    // With the hold counting, the targets are the reference's own (Clean);
    // FET's come from its own output, so it runs the exact engine.
    {"Clean Stereo, hold 20 ms", 0, 0, 512, false, 0, false, 20.0f},
    {"FET Stereo, hold 20 ms", 3, 0, 512, false, 0, false, 20.0f},
    {"Clean Stereo, 100 instances, 64-frame blocks, round-robin", 0, 0, 64, false, 0, false, 0.0f, 100},
    {"FET Stereo, 100 instances, 64-frame blocks, round-robin", 3, 0, 64, false, 0, false, 0.0f, 100},
};

// Every character's Stereo and FET's Dual Mono at a host's small blocks.
struct SmallBlocks {
    const char* name;
    int style, mode;
};
constexpr SmallBlocks kSmallBlockCharacters[] = {
    {"Clean Stereo", 0, 0}, {"Punch Stereo", 1, 0}, {"Opto Stereo", 2, 0}, {"FET Stereo", 3, 0}, {"FET Dual Mono", 3, 1},
};
constexpr uint32_t kSmallBlocks[] = {16, 32, 64};

const bool kRegistered = [] {
    for (const Config& c : kConfigs) benchmark::RegisterBenchmark(c.name, BM_Process, c)->Unit(benchmark::kMicrosecond);
    static std::vector<std::string> names;  // the names Config points to
    names.reserve(std::size(kSmallBlockCharacters) * std::size(kSmallBlocks));
    for (const SmallBlocks& character : kSmallBlockCharacters)
        for (uint32_t block : kSmallBlocks) {
            names.push_back(std::string(character.name) + ", " + std::to_string(block) + "-frame blocks");
            const Config c{names.back().c_str(), character.style, character.mode, block, false, 0};
            benchmark::RegisterBenchmark(c.name, BM_Process, c)->Unit(benchmark::kMicrosecond);
        }
    return true;
}();

}  // namespace
