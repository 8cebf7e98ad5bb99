#include "dsp/reference_engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/biquad_kernel.h"
#include "dsp/detector_kernel.h"
#include "dsp/flush.h"
#include "dsp/loudness_match.h"
#include "dsp/output_kernel.h"
#include "dsp/oversampling.h"
#include "dsp/routing.h"

namespace veltrano {
namespace {

using kernel::Memo;
using kernel::glide_match_gain;
using kernel::kLoudnessFlush;
using kernel::match_target;
using kernel::drive_of;
using kernel::FilterSwitches;
using kernel::filter_switches;
using kernel::makeup_db;
using kernel::max_ignoring_nan;
using kernel::min_ignoring_nan;
using kernel::shape;
using kernel::shaper_law;
using kernel::ShaperLaw;

inline float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }
inline float tanh_of(float k) { return std::tanh(k); }

// One channel's gain stage for one sample: makeup, the reduction as a gain,
// and the character's shaper at that reduction's drive. Built once per
// channel and sample, then applied to one or two signals.
template <uint8_t Style>
struct ChannelGain {
    float makeup;
    float reduction;
    ShaperLaw law{1.0f, 0.0f};
    float tanh_k = 1.0f;

    float apply(float v) const {
        const float u = v * makeup * reduction;
        if constexpr (!saturates(Style)) {
            return u;
        } else {
            return shape(u, law.k, law.q, tanh_k);
        }
    }
};

// A wet value and the value its detector's feedback reads: with HQ the
// plain one, so that the detectors work exactly as without it.
struct Shaped {
    float out;
    float fed_back;
};

// The gain stage of a run without HQ: one channel, or a linked pair at one gain.
struct PlainGain {
    void next_sample() {}
    template <uint8_t Style>
    Shaped operator()(const ChannelGain<Style>& g, float v, size_t) const {
        const float w = g.apply(v);
        return {w, w};
    }
    template <uint8_t Style>
    std::pair<Shaped, Shaped> pair(const ChannelGain<Style>& g, float left, float right) const {
        return {(*this)(g, left, 0), (*this)(g, right, 1)};
    }
};

// The gain stage with HQ on, or gliding out after it was switched off.
struct HqGain {
    kernel::HqState& hq;
    bool on;
    float step;
    kernel::HqPoles pole;

    void next_sample() { hq.share = kernel::hq_next_share(hq.share, on, step); }
    template <uint8_t Style>
    kernel::GainAtFourTimes gain_of(const ChannelGain<Style>& g, size_t lane) const {
        return kernel::gain_at_four_times(hq.lanes[lane].gain, g.makeup * g.reduction, pole);
    }
    // g.apply(v) without the aliases, on `lane` at the gain upsampled, by
    // the share of HQ (oversampling.h).
    template <uint8_t Style>
    Shaped shaped(const ChannelGain<Style>& g, float v, size_t lane, const kernel::GainAtFourTimes& gain) const {
        const float plain = g.apply(v);
        const auto f = [&](float u) { return shape(u, g.law.k, g.law.q, g.tanh_k); };
        const float alias_free = kernel::alias_free(hq.lanes[lane], v, gain, g.law.k / g.tanh_k, plain, f);
        return {kernel::hq_blend(plain, alias_free, hq.share), plain};
    }
    template <uint8_t Style>
    Shaped operator()(const ChannelGain<Style>& g, float v, size_t lane) const {
        return shaped(g, v, lane, gain_of(g, lane));
    }
    template <uint8_t Style>
    std::pair<Shaped, Shaped> pair(const ChannelGain<Style>& g, float left, float right) const {
        const kernel::GainAtFourTimes shared = gain_of(g, 0);
        return {shaped(g, left, 0, shared), shaped(g, right, 1, shared)};
    }
};

// Results of one channel's costly functions, kept while their inputs repeat.
struct ChannelMemos {
    Memo reduction_gain;  // 10^(gr / 20)
    Memo tanh_k;
};

template <uint8_t Style>
inline ChannelGain<Style> channel_gain(float gr, float makeup, bool all_btn, ChannelMemos& memos) {
    ChannelGain<Style> c{makeup, memos.reduction_gain.get(gr, db_to_gain)};
    if constexpr (saturates(Style)) {
        c.law = shaper_law<Style>(drive_of(gr), all_btn);
        c.tanh_k = memos.tanh_k.get(c.law.k, tanh_of);
    }
    return c;
}

struct Wet {
    float left;
    float right;
    float gr;
};

struct Loudness {
    float in_ms, out_ms;
    double match_gain;
};

// Tracks input and output loudness and returns the match gain to apply.
inline float update_match_gain(Loudness& st, float left, float right, float out_l, float out_r, float c_loud,
                               float loud_gain, float c_match, bool loud_match) {
    st.in_ms = c_loud * st.in_ms + loud_gain * (left * left + right * right) * 0.5f;
    st.out_ms = c_loud * st.out_ms + loud_gain * (out_l * out_l + out_r * out_r) * 0.5f;
    st.in_ms = flush_state(st.in_ms, kLoudnessFlush);
    st.out_ms = flush_state(st.out_ms, kLoudnessFlush);
    st.match_gain = glide_match_gain(st.match_gain, match_target(st.in_ms, st.out_ms, loud_match), c_match);
    return float(st.match_gain);
}

// The signal state of a run, held in locals so that the sample loop keeps it
// in registers, and written back once at the end.
struct RunState {
    Biquad hpf_left, hpf_right, lpf_left, lpf_right;
    DetectorState det_a, det_b;
    Loudness loudness;

    explicit RunState(const DspState& d)
        : hpf_left(d.hpf_left), hpf_right(d.hpf_right), lpf_left(d.lpf_left), lpf_right(d.lpf_right),
          det_a(d.det_a), det_b(d.det_b), loudness{d.loud_in_ms, d.loud_out_ms, d.match_gain} {}

    void store(DspState& d) const {
        d.hpf_left = hpf_left;
        d.hpf_right = hpf_right;
        d.lpf_left = lpf_left;
        d.lpf_right = lpf_right;
        d.det_a = det_a;
        d.det_b = det_b;
        d.loud_in_ms = loudness.in_ms;
        d.loud_out_ms = loudness.out_ms;
        d.match_gain = loudness.match_gain;
    }

    void filter_sidechain(float& fl, float& fr, bool hpf_on, bool lpf_on) {
        if (hpf_on) {
            fl = kernel::biquad_step(hpf_left, fl);
            fr = kernel::biquad_step(hpf_right, fr);
        }
        if (lpf_on) {
            fl = kernel::biquad_step(lpf_left, fl);
            fr = kernel::biquad_step(lpf_right, fr);
        }
    }
};

// Audition: the filtered sidechain is the output; nothing else advances.
void run_audition(DspState& dsp, const BlockSettings& s, const SampleRun& run) {
    RunState st(dsp);
    const FilterSwitches filters = filter_switches(s);
    for (uint32_t i = 0; i < run.frames; ++i) {
        float fl = run.sc_left[i];
        float fr = run.sc_right[i];
        st.filter_sidechain(fl, fr, filters.hpf_on, filters.lpf_on);
        run.out_left[i] = fl;
        run.out_right[i] = fr;
        run.gr[i] = 0.0f;
    }
    st.store(dsp);
}

// Per-run memos shared by both detectors and the makeup.
struct RunMemos {
    Memo slope;        // ratio_slope of the smoothed ratio
    Memo makeup_gain;  // 10^((makeup + auto) / 20)
    kernel::DetectorMemos det_a, det_b;
    ChannelMemos gain_a, gain_b;
};

// The stereo mode's first detector: Side Only's is B.
template <uint8_t Mode>
DetectorState& first_detector(RunState& st) {
    if constexpr (Mode == kSideOnly) {
        return st.det_b;
    } else {
        return st.det_a;
    }
}

// The wet pair from the main input and the reductions of the mode's
// detector(s); stores each detector's feedback.
template <uint8_t Style, uint8_t Mode, class Gain>
inline Wet wet_pair(RunState& st, float left, float right, float gr, float gr_second, float makeup, bool all_btn,
                    RunMemos& memos, const Gain& apply) {
    const float mid = (left + right) * 0.5f;
    const float side = (left - right) * 0.5f;
    if constexpr (Mode == kDualMono) {
        const Shaped wl = apply(channel_gain<Style>(gr, makeup, all_btn, memos.gain_a), left, 0);
        const Shaped wr = apply(channel_gain<Style>(gr_second, makeup, all_btn, memos.gain_b), right, 1);
        st.det_a.feedback = wl.fed_back;
        st.det_b.feedback = wr.fed_back;
        return {wl.out, wr.out, min_ignoring_nan(gr, gr_second)};
    } else if constexpr (Mode == kMidOnly) {
        const Shaped m = apply(channel_gain<Style>(gr, makeup, all_btn, memos.gain_a), mid, 0);
        st.det_a.feedback = m.fed_back;
        return {side + m.out, m.out - side, gr};
    } else if constexpr (Mode == kSideOnly) {
        const Shaped sd = apply(channel_gain<Style>(gr, makeup, all_btn, memos.gain_a), side, 0);
        st.det_b.feedback = sd.fed_back;
        return {mid + sd.out, mid - sd.out, gr};
    } else {
        const ChannelGain<Style> gain = channel_gain<Style>(gr, makeup, all_btn, memos.gain_a);
        const auto [wl, wr] = apply.pair(gain, left, right);
        st.det_a.feedback = max_ignoring_nan(std::fabs(wl.fed_back), std::fabs(wr.fed_back));
        return {wl.out, wr.out, gr};
    }
}

// The run-constant part of the output stage.
struct EngineBlock {
    kernel::DetectorBlock detector;
    FilterSwitches filters;
    bool all_btn, auto_makeup, loud_match;
    float c_loud, loud_gain, c_match;

    explicit EngineBlock(const BlockSettings& s)
        : detector(kernel::make_detector_block(s)),
          filters(filter_switches(s)),
          all_btn(s.all_btn),
          auto_makeup(s.auto_makeup),
          loud_match(s.loud_match),
          c_loud(s.c_loud),
          loud_gain(1.0f - s.c_loud),
          c_match(s.c_match) {}
};

// Wet/dry, loudness match and the results of sample i.
inline void finish_sample(RunState& st, const EngineBlock& e, const SampleRun& run, uint32_t i, const Wet& wet) {
    const float left = run.left[i];
    const float right = run.right[i];
    const float a = std::clamp(run.mix[i], 0.0f, 1.0f);
    float out_l = a * wet.left + (1.0f - a) * left;
    float out_r = a * wet.right + (1.0f - a) * right;

    // The gain applies whether or not matching is on: after switch-off it
    // glides back until it rounds to exactly 1.
    const float match = update_match_gain(st.loudness, left, right, out_l, out_r, e.c_loud, e.loud_gain, e.c_match,
                                          e.loud_match);
    out_l *= match;
    out_r *= match;
    run.out_left[i] = out_l;
    run.out_right[i] = out_r;
    run.gr[i] = wet.gr;
}

inline float makeup_gain(RunMemos& memos, const EngineBlock& e, float thresh, float makeup, float slope) {
    return memos.makeup_gain.get(makeup_db(thresh, makeup, slope, e.auto_makeup), db_to_gain);
}

// A law that reads its own last output (FET's) must finish each sample
// before the next one's level is known: one pass, sample by sample. So
// does HQ's gain stage, which filters from sample to sample.
template <uint8_t Style, uint8_t Mode, class Gain>
void run_samplewise(RunState& st, RunMemos& memos, const EngineBlock& e, const SampleRun& run, Gain& gain) {
    const kernel::DetectorBlock& b = e.detector;
    DetectorState& first = first_detector<Mode>(st);
    for (uint32_t i = 0; i < run.frames; ++i) {
        gain.next_sample();
        float fl = run.sc_left[i];
        float fr = run.sc_right[i];
        st.filter_sidechain(fl, fr, e.filters.hpf_on, e.filters.lpf_on);

        const float thresh = run.thresh[i];
        const float slope = memos.slope.get(run.ratio[i], kernel::ratio_slope);
        const float makeup = makeup_gain(memos, e, thresh, run.makeup[i], slope);
        const float gr = kernel::detector_step<Style>(first, kernel::detector_input<Mode>(fl, fr), thresh, slope, b,
                                                     memos.det_a);
        float gr_second = 0.0f;
        if constexpr (kernel::kUsesSecondDetector<Mode>)
            gr_second = kernel::detector_step<Style>(st.det_b, fr, thresh, slope, b, memos.det_b);
        finish_sample(st, e, run, i, wet_pair<Style, Mode>(st, run.left[i], run.right[i], gr, gr_second, makeup,
                                                          e.all_btn, memos, gain));
    }
}

// Samples per stage of the staged loop; its buffers live on the stack.
constexpr uint32_t kStageLength = 64;

// The other characters never read their output back, so a piece of the run
// goes through the engine stage by stage: all levels (one logarithm each, no
// dependence between samples), then the envelopes, then the gain stages
// (powers of ten and hyperbolic tangents, again independent between
// samples). Each value is computed exactly as sample by sample; only the
// order in which independent samples are worked on changes, which lets the
// processor overlap the costly functions of neighbouring samples.
template <uint8_t Style, uint8_t Mode>
void run_staged_piece(RunState& st, RunMemos& memos, const EngineBlock& e, const SampleRun& run) {
    constexpr bool second = kernel::kUsesSecondDetector<Mode>;
    const kernel::DetectorBlock& b = e.detector;
    DetectorState& first = first_detector<Mode>(st);
    float x[kStageLength], x_second[kStageLength];
    float level_db[kStageLength], level_db_second[kStageLength];
    float gr[kStageLength], gr_second[kStageLength], slope[kStageLength];

    for (uint32_t i = 0; i < run.frames; ++i) {
        float fl = run.sc_left[i];
        float fr = run.sc_right[i];
        st.filter_sidechain(fl, fr, e.filters.hpf_on, e.filters.lpf_on);
        x[i] = kernel::detector_input<Mode>(fl, fr);
        level_db[i] = kernel::detector_level_db<Style>(first, x[i], b, memos.det_a);
        if constexpr (second) {
            x_second[i] = fr;
            level_db_second[i] = kernel::detector_level_db<Style>(st.det_b, fr, b, memos.det_b);
        }
    }
    for (uint32_t i = 0; i < run.frames; ++i) {
        slope[i] = memos.slope.get(run.ratio[i], kernel::ratio_slope);
        gr[i] = kernel::detector_envelope<Style>(first, x[i], level_db[i], run.thresh[i], slope[i], b);
        gr_second[i] = 0.0f;
        if constexpr (second)
            gr_second[i] =
                kernel::detector_envelope<Style>(st.det_b, x_second[i], level_db_second[i], run.thresh[i], slope[i], b);
    }
    for (uint32_t i = 0; i < run.frames; ++i) {
        const float makeup = makeup_gain(memos, e, run.thresh[i], run.makeup[i], slope[i]);
        finish_sample(st, e, run, i,
                      wet_pair<Style, Mode>(st, run.left[i], run.right[i], gr[i], gr_second[i], makeup, e.all_btn, memos,
                                            PlainGain{}));
    }
}

// The `count` samples of a run that start at sample `from`.
SampleRun piece_of(const SampleRun& run, uint32_t from, uint32_t count) {
    return {run.left + from,     run.right + from,    run.sc_left + from,   run.sc_right + from,
            run.thresh + from,   run.ratio + from,    run.makeup + from,    run.mix + from,
            run.out_left + from, run.out_right + from, run.gr + from,       count};
}

template <uint8_t Style, uint8_t Mode>
void run_engine(DspState& dsp, const BlockSettings& s, const SampleRun& run) {
    RunState st(dsp);
    RunMemos memos;
    const EngineBlock e(s);
    if (kernel::hq_runs(dsp.hq, s.hq, saturates(Style))) {
        kernel::hq_begin_run(dsp.hq, s.hq);
        const kernel::HqBlock h = kernel::hq_block(s.hq, engine_rate(s.sample_rate));
        HqGain gain{dsp.hq, h.on, h.step, h.pole};
        run_samplewise<Style, Mode>(st, memos, e, run, gain);
        return st.store(dsp);
    }
    if constexpr (reads_own_output(Style)) {
        PlainGain gain;
        run_samplewise<Style, Mode>(st, memos, e, run, gain);
    } else {
        for (uint32_t from = 0; from < run.frames; from += kStageLength) {
            const uint32_t count = std::min(kStageLength, run.frames - from);
            run_staged_piece<Style, Mode>(st, memos, e, piece_of(run, from, count));
        }
    }
    st.store(dsp);
}

using RunKernel = void (*)(DspState&, const BlockSettings&, const SampleRun&);

template <uint8_t Style>
RunKernel kernel_for_mode(uint8_t mode) {
    switch (mode) {
        case kDualMono: return run_engine<Style, kDualMono>;
        case kMidOnly: return run_engine<Style, kMidOnly>;
        case kSideOnly: return run_engine<Style, kSideOnly>;
        default: return run_engine<Style, kStereo>;
    }
}

RunKernel kernel_for(const BlockSettings& s) {
    if (s.sc_listen) return run_audition;
    return with_style(known_style(s.style), [&]<uint8_t Style>() { return kernel_for_mode<Style>(s.stereo_mode); });
}

template <uint8_t Style>
float saturate_as(float v, float d, bool all_btn) {
    if constexpr (!saturates(Style)) return v;
    const ShaperLaw law = shaper_law<Style>(d, all_btn);
    return shape(v, law.k, law.q, std::tanh(law.k));
}

}  // namespace

float saturate(float v, float d, uint8_t style, bool all_btn) {
    return with_style(known_style(style), [&]<uint8_t Style>() { return saturate_as<Style>(v, d, all_btn); });
}

void process_run(DspState& dsp, const BlockSettings& settings, const SampleRun& run) {
    kernel_for(settings)(dsp, settings, run);
}

StereoSample process_sample(DspState& dsp, float left, float right, float sc_left, float sc_right,
                            const BlockSettings& s) {
    StereoSample out{};
    const SampleRun run{&left,    &right,        &sc_left,  &sc_right,  &s.thresh, &s.ratio,
                        &s.makeup, &s.mix,       &out.left, &out.right, &out.gr,   1};
    process_run(dsp, s, run);
    return out;
}

}  // namespace veltrano
