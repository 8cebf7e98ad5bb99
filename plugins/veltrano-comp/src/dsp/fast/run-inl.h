// One run through the fast engine: its inputs copied in, the character's
// way through the rooms, the results and peaks copied out.

#if defined(VELTRANO_DSP_FAST_RUN_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_RUN_INL_H
#undef VELTRANO_DSP_FAST_RUN_INL_H
#else
#define VELTRANO_DSP_FAST_RUN_INL_H
#endif

#include <hwy/highway.h>

#include "dsp/peaks.h"
#include "dsp/fast/fet_settle-inl.h"
#include "dsp/fast/pipeline-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// FET reads its own output: its detectors run over the whole run, between
// the levels and the output loudness.
template <bool Filtered, bool Dual>
void run_fet(DspState& dsp, const Block& e, Scratch& w, const SampleRun& run, uint32_t n) {
    RunStages<Filtered, false, Dual> stages(dsp, e, w, run);
    const Piece all{0, n};
    stages.before_levels(all);
    const auto filters_before = stages.level.filters;
    step_piece(stages.level, all);
    stages.after_levels(all, filters_before);
    // One lane (the baseline) settles slower than it chains, and so does
    // Dual Mono's pair in SSE4's narrower vectors; the transient and sustain
    // weightings step followers of their own with each sample.
    constexpr bool kSettles = kPairedLanes && (!Dual || HWY_TARGET == HWY_AVX2);
    const bool settled = kSettles && !(e.detector.split == kTransient || e.detector.split == kSustain);
    constexpr size_t kDetectors = Dual ? 2 : 1;
    if (!settled) {
        fet_detectors(dsp, e, w, n);
    } else if constexpr (kSettles) {
        if (HWY_TARGET == HWY_AVX2 && plain_envelopes(dsp, e)) {
            fet_settled_detectors<kDetectors, HWY_TARGET == HWY_AVX2>(dsp, e, w, n);
        } else {
            fet_settled_detectors<kDetectors, false>(dsp, e, w, n);
        }
    }
    pad_reductions(w, all);
    gain_stage<kFet>(e, w, all);
    if (e.hq.runs) hq_stage<kFet>(dsp.hq, e, w, all);
    if (settled) store_feedback(dsp, e, w, n);
    step_piece(stages.loudness, all);
    stages.after_loudness(all);
    step_piece(stages.glide, stages.glide_piece(all));
    stages.after_glide(all);
}

// The plain envelopes give the general ones' results with fewer steps; only
// the widest instruction set carries both, which keeps the code the narrower
// ones (older processors) add to the library small.
template <uint8_t Style, bool Filtered, bool Dual>
void run_pipelined(DspState& dsp, const Block& e, Scratch& w, const SampleRun& run, uint32_t n) {
    if constexpr (HWY_TARGET == HWY_AVX2) {
        if (plain_envelopes(dsp, e)) return run_pipelined<Style, Filtered, Dual, true>(dsp, e, w, run, n);
    }
    run_pipelined<Style, Filtered, Dual, false>(dsp, e, w, run, n);
}

// A law that reads its own output is FET's serial chain or settling; the
// others run pipelined.
template <bool Filtered, bool Dual>
void run_style(DspState& dsp, const Block& e, Scratch& w, const SampleRun& run, uint32_t n) {
    with_style(e.style, [&]<uint8_t Style>() {
        if constexpr (reads_own_output(Style)) {
            run_fet<Filtered, Dual>(dsp, e, w, run, n);
        } else {
            run_pipelined<Style, Filtered, Dual>(dsp, e, w, run, n);
        }
    });
}

// The run's results into the caller's buffers, with its peaks and deepest
// reduction taken on the way (the reference's NaN skipping).
void finish_run(const Scratch& w, uint32_t n, const SampleRun& run, RunPeaks& peaks) {
    const D d;
    PeakLanes<D> lanes_peaks(d);
    const uint32_t lanes = uint32_t(hn::Lanes(d));
    for (uint32_t i = 0; i < n; i += lanes) {
        const auto valid = hn::FirstN(d, n - i);
        const V out_left = hn::Load(d, w.out_left + i), out_right = hn::Load(d, w.out_right + i);
        const V g = hn::IfThenElseZero(valid, hn::Load(d, w.gr + i));
        lanes_peaks.add(hn::IfThenElseZero(valid, hn::Load(d, w.left + i)), hn::IfThenElseZero(valid, hn::Load(d, w.right + i)),
                        hn::IfThenElseZero(valid, out_left), hn::IfThenElseZero(valid, out_right), g);
        if (i + lanes <= n) {
            hn::StoreU(out_left, d, run.out_left + i);
            hn::StoreU(out_right, d, run.out_right + i);
            hn::StoreU(g, d, run.gr + i);
        } else {
            for (uint32_t k = i; k < n; ++k) {
                run.out_left[k] = w.out_left[k];
                run.out_right[k] = w.out_right[k];
                run.gr[k] = w.gr[k];
            }
        }
    }
    lanes_peaks.join(d, peaks);
}

// The run through the exact engine, from copies of its inputs, which the
// results may overwrite.
void exact_run(DspState& dsp, Scratch& w, const BlockSettings& s, const SampleRun& run, uint32_t n, RunPeaks& peaks) {
    copy_padded(std::array{Copy{w.left, run.left}, Copy{w.right, run.right}, Copy{w.sc_left, run.sc_left},
                           Copy{w.sc_right, run.sc_right}},
                n);
    step_late_loudness(dsp, w);
    const SampleRun copied{w.left,     w.right, w.sc_left,     w.sc_right,     run.thresh, run.ratio,
                           run.makeup, run.mix, run.out_left, run.out_right, run.gr,     n};
    process_run(dsp, s, copied);
    for (uint32_t i = 0; i < n; ++i) peaks.add(w.left[i], w.right[i], run.out_left[i], run.out_right[i], run.gr[i]);
}

void process_run_fast(DspState& dsp, FastEngineScratch& scratch, const BlockSettings& s, const SampleRun& run,
                      RunPeaks& peaks) {
    const uint32_t n = std::min(run.frames, kRun);
    if (n == 0) return;
    Scratch& w = *std::launder(reinterpret_cast<Scratch*>(scratch.bytes));
    Block e(s);
    // The audition is a filter pass and copies: the exact engine's own. FET
    // with the hold counting goes there too: its targets come from its own
    // output, and only the exact engine's gain stage gives the targets, and
    // so the hold's decisions, of the exact engine.
    if (s.sc_listen || (reads_own_output(e.style) && hold_counts(dsp, e))) return exact_run(dsp, w, s, run, n, peaks);
    e.hq.runs = kernel::hq_runs(dsp.hq, s.hq, saturates(e.style));
    if (e.hq.runs) kernel::hq_begin_run(dsp.hq, s.hq);
    copy_padded(std::array{Copy{w.left, run.left}, Copy{w.right, run.right}, Copy{w.thresh, run.thresh},
                           Copy{w.slope, run.ratio}, Copy{w.makeup_db, run.makeup}, Copy{w.mix, run.mix}},
                n);
    const bool filtered = e.filters.hpf_on || e.filters.lpf_on;
    if (filtered || run.sc_left != run.left || run.sc_right != run.right) {
        copy_padded(std::array{Copy{w.sc_left, run.sc_left}, Copy{w.sc_right, run.sc_right}}, n);
        w.detect_left = w.sc_left;
        w.detect_right = w.sc_right;
    } else {
        w.detect_left = w.left;
        w.detect_right = w.right;
    }

    // Only a short run of a character that does not read its own output
    // takes up the loudness the run before left: FET's settling has no
    // serial stage before its own to step it beside.
    if (n > kPiece || reads_own_output(e.style) || w.late_c_loud != e.c_loud) step_late_loudness(dsp, w);
    const bool dual = e.mode == kDualMono;
    if (filtered) {
        dual ? run_style<true, true>(dsp, e, w, run, n) : run_style<true, false>(dsp, e, w, run, n);
    } else {
        dual ? run_style<false, true>(dsp, e, w, run, n) : run_style<false, false>(dsp, e, w, run, n);
    }
    finish_run(w, n, run, peaks);
}

// What a run of the fast engine left for later, done, for a run of another
// engine or for the state to be read.
void catch_up(DspState& dsp, FastEngineScratch& scratch) {
    step_late_loudness(dsp, *std::launder(reinterpret_cast<Scratch*>(scratch.bytes)));
}

const char* target_name() { return hwy::TargetName(HWY_TARGET); }

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_RUN_INL_H
