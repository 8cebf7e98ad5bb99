#include "comp_plugin.h"

#include <algorithm>
#include <cmath>

#include "dsp/coefficients.h"
#include "dsp/detector.h"
#include "dsp/fast_engine.h"
#include "dsp/filters.h"
#include "dsp/reference_engine.h"

namespace veltrano {
namespace {

void clear_filter_state(Biquad& f) { f.s1 = f.s2 = 0.0f; }

// What the sidechain filters' designs depend on.
struct FilterInputs {
    float hpf, lpf, fs;
    bool operator==(const FilterInputs&) const = default;
};

FilterInputs filter_inputs(const BlockSettings& s) { return {s.sc_hpf, s.sc_lpf, s.sample_rate}; }

void redesign_filters(DspState& dsp, float hpf, float lpf, float fs) {
    design_highpass(dsp.hpf_left, hpf, fs);
    design_highpass(dsp.hpf_right, hpf, fs);
    design_lowpass(dsp.lpf_left, lpf, fs);
    design_lowpass(dsp.lpf_right, lpf, fs);
}

// The external sidechain drives the detectors only when it is selected and
// the host actually connected a buffer with channels.
const fw::AudioBuffer* external_sidechain(const fw::ProcessBlock& block, bool selected) {
    if (!selected || block.aux.empty() || block.aux[0].channel_count == 0) return nullptr;
    return &block.aux[0];
}

// Blocks run through the engine in pieces of this many samples, so that the
// per-sample settings and results of a piece fit in fixed buffers.
constexpr uint32_t kEngineRunLength = kFastRunCapacity;

// Where an engine run's results go when they do not go straight to the
// host's buffers.
struct RunResults {
    float left[kEngineRunLength], right[kEngineRunLength], gr[kEngineRunLength];
};

}  // namespace

CompPlugin::CompPlugin() = default;

bool CompPlugin::initialize(const fw::BusLayout&, float rate) {
    sample_rate.store(rate, std::memory_order_relaxed);
    reset();
    return true;
}

void CompPlugin::reset() {
    catch_up_fast_engine(dsp, *fast_scratch_);  // then cleared with the rest
    for (Biquad* f : {&dsp.hpf_left, &dsp.hpf_right, &dsp.lpf_left, &dsp.lpf_right}) clear_filter_state(*f);
    dsp.det_a = {};
    dsp.det_b = {};
    dsp.loud_in_ms = dsp.loud_out_ms = 0.0f;
    dsp.match_gain = 1.0f;
}

const BlockSettings& CompPlugin::settings_for_block(float fs) {
    CompParams& p = *params_handle;
    BlockSettings& s = settings_;
    // Acquire: every reading below is at least as new as the count, so a
    // change after it counts again and the next block reads it.
    const uint32_t changes = p.changes.load(std::memory_order_acquire);
    if (changes == settings_changes_ && fs == s.sample_rate) return s;
    settings_changes_ = changes;
    const CoefficientInputs coefficients_from = coefficient_inputs(s);
    const FilterInputs filters_from = filter_inputs(s);
    s.thresh = p.thresh.modulated_plain();
    s.ratio = p.ratio.modulated_plain();
    s.knee = p.knee.modulated_plain();
    s.range = p.range.modulated_plain();
    s.attack_ms = p.atk.modulated_plain();
    s.hold_ms = p.hold.modulated_plain();
    s.release_ms = p.rel.modulated_plain();
    s.makeup = p.makeup.modulated_plain();
    s.mix = p.mix.modulated_plain();
    s.sc_hpf = p.sc_hpf.modulated_plain();
    s.sc_lpf = p.sc_lpf.modulated_plain();
    s.sample_rate = fs;
    s.style = engine_index(uint32_t(p.style.modulated_plain()), kStyleCount);
    s.stereo_mode = engine_index(uint32_t(p.stereo_mode.modulated_plain()), 4);
    s.split = engine_index(uint32_t(p.split.modulated_plain()), 3);
    s.auto_rel = p.auto_rel.modulated_plain() > 0.5f;
    s.auto_makeup = p.auto_makeup.modulated_plain() > 0.5f;
    s.loud_match = p.loud_match.modulated_plain() > 0.5f;
    s.sc_listen = p.sc_listen.modulated_plain() > 0.5f;
    s.all_btn = p.all_btn.modulated_plain() > 0.5f;
    s.hq = p.hq.modulated_plain() > 0.5f;
    bypass_ = p.bypass.modulated_plain() > 0.5f;
    sidechain_selected_ = p.sc_src.modulated_plain() > 0.5f;
    if (coefficient_inputs(s) != coefficients_from) compute_coefficients(s);
    // A design whose inputs did not move would keep its coefficients anyway.
    if (filter_inputs(s) != filters_from) redesign_filters(dsp, s.sc_hpf, s.sc_lpf, fs);
    // A new target comes only with a counted change; a gliding smoother
    // glides on without one.
    for (fw::FloatParam* smoothed : {&p.thresh, &p.ratio, &p.makeup, &p.mix}) smoothed->begin_block();
    return s;
}

void CompPlugin::process(const fw::ProcessBlock& block) noexcept {
    if (block.main.channel_count == 0) return;  // no layout of ours produces this
    CompParams& p = *params_handle;
    const float rate = sample_rate.load(std::memory_order_relaxed);
    const float fs = engine_rate(rate);

    // Every unsmoothed value is read once, here; the filter design and the
    // engine's filter switches both use that one reading.
    const BlockSettings& s = settings_for_block(fs);
    const bool bypass = bypass_;
    const fw::AudioBuffer* sidechain = external_sidechain(block, sidechain_selected_);

    float* const left = block.main.channels[0];
    float* const right = block.main.channel_count >= 2 ? block.main.channels[1] : nullptr;
    const float* const sc_left = sidechain ? sidechain->channels[0] : nullptr;
    const float* const sc_right =
        sidechain ? sidechain->channels[sidechain->channel_count >= 2 ? 1 : 0] : nullptr;

    if (engine == Engine::reference) catch_up_fast_engine(dsp, *fast_scratch_);
    RunPeaks peaks;
    RunResults results;
    for (uint32_t start = 0; start < block.frames; start += kEngineRunLength) {
        const uint32_t n = std::min(kEngineRunLength, block.frames - start);
        float* const l = left + start;
        const float* const r = right ? right + start : l;
        SampleRun run{l,
                      r,
                      sc_left ? sc_left + start : l,
                      sc_left ? sc_right + start : r,
                      thresh_run_.next(p.thresh, n),
                      ratio_run_.next(p.ratio, n),
                      makeup_run_.next(p.makeup, n),
                      mix_run_.next(p.mix, n),
                      results.left,
                      results.right,
                      results.gr,
                      n};
        if (!bypass && engine == Engine::fast) {
            // Straight into the host's buffers: the fast engine reads its run
            // before it writes it.
            run.out_left = l;
            if (right) run.out_right = right + start;
            process_run_fast(dsp, *fast_scratch_, s, run, peaks);
            continue;
        }
        if (bypass) {
            std::copy_n(l, n, results.left);
            std::copy_n(r, n, results.right);
            std::fill_n(results.gr, n, 0.0f);
        } else {
            process_run(dsp, s, run);
        }
        for (uint32_t i = 0; i < n; ++i) {
            peaks.add(l[i], r[i], results.left[i], results.right[i], results.gr[i]);
            l[i] = results.left[i];
            if (right) right[start + i] = results.right[i];
        }
    }
    publish_block(*history, *meters, peaks.in, peaks.out, peaks.gr_min, block.frames);
}

}  // namespace veltrano
