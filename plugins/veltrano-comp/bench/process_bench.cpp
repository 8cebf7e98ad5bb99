// Cost of the block loop per stereo sample, for every character and stereo
// routing, at 48 kHz with 512-sample blocks of program-like material.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "comp_plugin.h"
#include "plugin/denormals.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 512;
constexpr uint32_t kSignalBlocks = 64;

// A kick-like pulse every quarter second over a noisy chord: transients and
// sustain, so every detector path does real work.
std::vector<float> program_signal(uint32_t frames, uint32_t channel) {
    std::mt19937 rng(7 + channel);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> out(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const float t = float(i) / kRate;
        const float beat = std::fmod(t, 0.25f);
        const float kick = 0.8f * std::exp(-beat * 30.0f) * std::sin(6.2831853f * 55.0f * beat);
        const float chord = 0.2f * (std::sin(6.2831853f * 220.0f * t) + std::sin(6.2831853f * 277.2f * t + float(channel)));
        out[i] = kick + chord + noise(rng);
    }
    return out;
}

void BM_Process(benchmark::State& state) {
    veltrano::CompPlugin plugin;
    auto& p = *plugin.params_handle;
    p.style.set_plain(float(state.range(0)));
    p.stereo_mode.set_plain(float(state.range(1)));
    p.thresh.set_plain(-24.0f);
    plugin.initialize({"Stereo", 2, 0}, kRate);
    fw::settle_smoothers(p, kRate);

    const uint32_t frames = kBlock * kSignalBlocks;
    const std::vector<float> source[2] = {program_signal(frames, 0), program_signal(frames, 1)};
    std::vector<float> work[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* channels[2] = {work[0].data(), work[1].data()};
    fw::ProcessBlock block{{channels, 2}, {}, kBlock};

    fw::ScopedFlushDenormals ftz;
    uint32_t at = 0;
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) std::copy_n(source[c].begin() + at, kBlock, work[c].begin());
        plugin.process(block);
        benchmark::DoNotOptimize(work[0].data());
        at = (at + kBlock) % frames;
    }
    state.counters["time_per_stereo_sample"] =
        benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string("style ") + p.style.format(p.style.plain()) + ", " +
                   p.stereo_mode.format(p.stereo_mode.plain()));
}

BENCHMARK(BM_Process)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}})->ArgNames({"style", "mode"});

}  // namespace
