// The characters whose detectors do not read their own output: a run's
// recurrences as stages stepped piece by piece, four pieces deep in one loop,
// with the vector passes between.

#if defined(VELTRANO_DSP_FAST_PIPELINE_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_PIPELINE_INL_H
#undef VELTRANO_DSP_FAST_PIPELINE_INL_H
#else
#define VELTRANO_DSP_FAST_PIPELINE_INL_H
#endif

#include <hwy/highway.h>

#include "dsp/fast/envelope-inl.h"
#include "dsp/fast/hq-inl.h"
#include "dsp/fast/passes-inl.h"
#include "dsp/fast/recurrences-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The serial steps of each kind of piece. Every stage is copied into the
// loop that steps it and copied back afterwards: the loop's copy is local to
// it, so its values stay in registers, where a store to the run's arrays
// could otherwise change them as far as the compiler knows. Stages hold only
// what their steps need, so that the copies stay short.

// Nothing, where a stage has no part of its own.
struct Nothing {};

// The detectors' levels: the sidechain filters and the RMS laws' mean squares.
template <bool Filtered, bool Rms, bool Dual>
struct LevelStage {
    [[no_unique_address]] std::conditional_t<Filtered, Filters, Nothing> filters;
    [[no_unique_address]] std::conditional_t<Rms, PoleRun, Nothing> ms_a;
    [[no_unique_address]] std::conditional_t<Rms && Dual, PoleRun, Nothing> ms_b;
    Scratch* w;
    kernel::FilterSwitches on;
    uint8_t mode;
    float rms_gain;

    HWY_INLINE void step(uint32_t i) {
        if constexpr (Filtered) {
            float fl = w->sc_left[i], fr = w->sc_right[i];
            if (on.hpf_on) {
                fl = biquad_unflushed(filters.hpf_left, fl);
                fr = biquad_unflushed(filters.hpf_right, fr);
            }
            if (on.lpf_on) {
                fl = biquad_unflushed(filters.lpf_left, fl);
                fr = biquad_unflushed(filters.lpf_right, fr);
            }
            w->sc_left[i] = fl;
            w->sc_right[i] = fr;
            if constexpr (Rms) {
                // The mean squares' terms from the filtered pair, as the
                // vector pass would have made them.
                const hn::CappedTag<float, 1> d1;
                const float x = hn::GetLane(detector_input(d1, mode, hn::Set(d1, fl), hn::Set(d1, fr)));
                w->term_a[i] = rms_gain * x * x;
                if constexpr (Dual) w->term_b[i] = rms_gain * fr * fr;
            }
        }
        if constexpr (Rms) {
            ms_a.step(i);
            if constexpr (Dual) ms_b.step(i);
        }
    }
};

// The detectors' envelopes, with the input's loudness stepped beside them;
// Dual Mono's two detectors share a pair of vector lanes.
template <uint8_t Style, bool Dual, bool Plain>
struct EnvelopeStage {
    static constexpr size_t kLanes = Dual && kPairedLanes ? 2 : 1;
    static constexpr bool kSecond = Dual && kLanes == 1;  // Dual Mono's right detector on its own
    using Carried = typename Envelope<kLanes>::Carried;
    // The carried values first: with a gap before them (the pointer's
    // alignment padding) the compiler zeroed the whole record on every run
    // before filling it in.
    Carried c;
    Envelope<kLanes>* env;
    [[no_unique_address]] std::conditional_t<kSecond, Envelope<1>*, Nothing> env_b;
    [[no_unique_address]] std::conditional_t<kSecond, typename Envelope<1>::Carried, Nothing> c_b;
    PoleRun in;
    Scratch* w;

    template <bool Flushed = false>
    HWY_INLINE void follow(uint32_t i) {
        if constexpr (!Dual) {
            w->gr_a[i] =
                hn::GetLane(env->template step<Style, Plain, Flushed>(c, w->x_a + i, hn::Set(env->d, w->level_a[i])));
        } else if constexpr (!kSecond) {
            const float x[2] = {w->x_a[i], w->x_b[i]};
            const float t[2] = {w->level_a[i], w->level_b[i]};
            const auto gr = env->template step<Style, Plain, Flushed>(c, x, hn::LoadU(env->d, t));
            w->gr_a[i] = hn::GetLane(gr);
            w->gr_b[i] = hn::ExtractLane(gr, 1);
        } else {
            w->gr_a[i] =
                hn::GetLane(env->template step<Style, Plain, Flushed>(c, w->x_a + i, hn::Set(env->d, w->level_a[i])));
            w->gr_b[i] = hn::GetLane(
                env_b->template step<Style, Plain, Flushed>(c_b, w->x_b + i, hn::Set(env_b->d, w->level_b[i])));
        }
    }
    HWY_INLINE void step(uint32_t i) {
        follow(i);
        in.step(i);
    }

    // Whether a value of the piece just stepped needed a flush.
    bool needed_flush() {
        bool needed = env->needed_flush(c);
        if constexpr (kSecond) needed = env_b->needed_flush(c_b) || needed;
        return needed;
    }
    // Piece q stepped again with the flush, from the envelopes as they were
    // before it.
    void step_flushed(const EnvelopeStage& before, Piece q) {
        c = before.c;
        if constexpr (kSecond) c_b = before.c_b;
        for (uint32_t i = q.from; i < q.to; ++i) follow<kFlushed>(i);
    }
};

// The output's loudness.
struct LoudnessStage {
    PoleRun out;
    HWY_INLINE void step(uint32_t i) { out.step(i); }
};

// The match gain's glide toward the targets already in `match`, which it
// replaces with the gains.
struct GlideStage {
    double g;
    float c_match;
    float* match;
    HWY_INLINE void step(uint32_t i) { match[i] = float(g = kernel::glide_match_gain(g, match[i], c_match)); }
};

// A stage with nothing to step.
struct NoStage {
    HWY_INLINE void step(uint32_t) {}
};

// Whole pieces of up to four stages in one loop, an absent stage a NoStage.
template <class A, class B, class C, class G>
HWY_INLINE void step_whole_pieces(A& a, uint32_t fa, B& b, uint32_t fb, C& c, uint32_t fc, G& g, uint32_t fg) {
    for (uint32_t j = 0; j < kPiece; ++j) {
        a.step(fa + j);
        b.step(fb + j);
        c.step(fc + j);
        g.step(fg + j);
    }
}

// Up to four pieces' recurrences, independent of each other, in one loop:
// the processor runs their chains side by side. Where every piece is whole
// or empty (all but a run's partial last piece), a loop without per-stage
// checks, which would cost as much as the steps, runs the stages present:
// all four, or those of the pipeline filling (the first stages) or draining
// (the last ones).
template <class A, class B, class C, class G>
HWY_INLINE void step_pieces(A& a, Piece pa, B& b, Piece pb, C& c, Piece pc, G& g, Piece pg) {
    A la = a;
    B lb = b;
    C lc = c;
    G lg = g;
    const uint32_t na = pa.size(), nb = pb.size(), nc = pc.size(), ng = pg.size();
    const auto whole_or_empty = [](uint32_t size) { return size == kPiece || size == 0; };
    const unsigned present = (na ? 1u : 0u) | (nb ? 2u : 0u) | (nc ? 4u : 0u) | (ng ? 8u : 0u);
    NoStage none;
    const uint32_t fa = pa.from, fb = pb.from, fc = pc.from, fg = pg.from;
    bool stepped = whole_or_empty(na) && whole_or_empty(nb) && whole_or_empty(nc) && whole_or_empty(ng);
    if (stepped) {
        switch (present) {
            case 0b1111: step_whole_pieces(la, fa, lb, fb, lc, fc, lg, fg); break;
            case 0b0111: step_whole_pieces(la, fa, lb, fb, lc, fc, none, 0); break;
            case 0b0011: step_whole_pieces(la, fa, lb, fb, none, 0, none, 0); break;
            case 0b0001: step_whole_pieces(la, fa, none, 0, none, 0, none, 0); break;
            case 0b1110: step_whole_pieces(none, 0, lb, fb, lc, fc, lg, fg); break;
            case 0b0110: step_whole_pieces(none, 0, lb, fb, lc, fc, none, 0); break;
            case 0b1100: step_whole_pieces(none, 0, none, 0, lc, fc, lg, fg); break;
            case 0b0100: step_whole_pieces(none, 0, none, 0, lc, fc, none, 0); break;
            case 0b1000: step_whole_pieces(none, 0, none, 0, none, 0, lg, fg); break;
            default: stepped = false; break;
        }
    }
    if (!stepped) {
        const uint32_t len = std::max(std::max(na, nb), std::max(nc, ng));
        for (uint32_t j = 0; j < len; ++j) {
            if (j < na) la.step(fa + j);
            if (j < nb) lb.step(fb + j);
            if (j < nc) lc.step(fc + j);
            if (j < ng) lg.step(fg + j);
        }
    }
    a = la;
    b = lb;
    c = lc;
    g = lg;
}

// One stage's piece on its own.
template <class A>
HWY_INLINE void step_piece(A& a, Piece q) {
    A local = a;
    for (uint32_t i = q.from; i < q.to; ++i) local.step(i);
    a = local;
}

// A run's stages other than the envelopes, built from the engine's state,
// which they write back.
template <bool Filtered, bool Rms, bool Dual>
struct RunStages {
    DspState& dsp;
    const Block& e;
    Scratch& w;
    const SampleRun& run;
    const Pole ms_pole_a, ms_pole_b, out_pole;
    LevelStage<Filtered, Rms, Dual> level;
    LoudnessStage loudness;
    GlideStage glide;
    // Matching off and the gain at exactly 1: the glide stays there.
    const bool gliding;

    static LevelStage<Filtered, Rms, Dual> make_level(const DspState& dsp, const Block& e, Scratch& w, const Pole& a,
                                                      const Pole& b) {
        LevelStage<Filtered, Rms, Dual> level;  // every member set below: no zeroing first
        if constexpr (Filtered) level.filters = Filters(dsp);
        if constexpr (Rms) level.ms_a = PoleRun(a);
        if constexpr (Rms && Dual) level.ms_b = PoleRun(b);
        level.w = &w;
        level.on = e.filters;
        level.mode = e.mode;
        level.rms_gain = e.detector.rms_gain;
        return level;
    }

    RunStages(DspState& state, const Block& block, Scratch& scratch, const SampleRun& r)
        : dsp(state),
          e(block),
          w(scratch),
          run(r),
          ms_pole_a{block.detector.c_rms, scratch.term_a, scratch.level_a,
                    &(block.mode == kSideOnly ? state.det_b : state.det_a).mean_square, kernel::kMeanSquareFlush},
          ms_pole_b{block.detector.c_rms, scratch.term_b, scratch.level_b, &state.det_b.mean_square,
                    kernel::kMeanSquareFlush},
          out_pole{block.c_loud, scratch.out_term, scratch.out_ms, &state.loud_out_ms, kernel::kLoudnessFlush},
          level(make_level(state, block, scratch, ms_pole_a, ms_pole_b)),
          loudness{PoleRun(out_pole)},
          glide{state.match_gain, block.c_match, scratch.match},
          gliding(block.loud_match || state.match_gain != 1.0) {}

    // Before piece q's levels are stepped: its detector inputs and terms,
    // unless the filters make them.
    void before_levels(Piece q) {
        if (Filtered || q.size() == 0) return;
        prepare(e, w, q);
        if constexpr (Rms) {
            mean_square_terms(e.detector, w.x_a, w.term_a, q);
            if constexpr (Dual) mean_square_terms(e.detector, w.x_b, w.term_b, q);
        }
    }

    // After piece q's levels were stepped, from the filters as they were
    // before it: the checks for a flush, then the detector inputs.
    template <class F>
    void after_levels(Piece q, const F& filters_before) {
        if (q.size() == 0) return;
        if constexpr (Filtered) {
            if (flush_filters(level.filters, e.filters)) {
                level.filters = filters_before;
                filter_exact(level.filters, e.filters, w, run, q);
                prepare(e, w, q);
                if constexpr (Rms) {
                    mean_square_terms(e.detector, w.x_a, w.term_a, q);
                    level.ms_a.finish_piece_exact(q);
                    if constexpr (Dual) {
                        mean_square_terms(e.detector, w.x_b, w.term_b, q);
                        level.ms_b.finish_piece_exact(q);
                    }
                }
                return;
            }
            prepare(e, w, q);
        }
        if constexpr (Rms) {
            level.ms_a.finish_piece(q);
            if constexpr (Dual) level.ms_b.finish_piece(q);
        }
    }

    // A short run's levels, with the output loudness the run before left
    // stepped in the same loop: the two chains overlap instead of following
    // each other.
    void step_levels(Piece q) {
        const Piece late{0, w.late_loudness};
        if (late.size() == 0) return step_piece(level, q);
        NoStage none;
        step_pieces(level, q, loudness, late, none, Piece{}, none, Piece{});
        loudness.out.finish_piece(late);
        w.late_loudness = 0;
    }

    // A short run's output loudness and match glide; while the glide rests
    // the loudness waits for the next run's levels (step_levels), which
    // changes no value and no rounding, only when it is stepped.
    void step_output(Piece q) {
        if (!gliding) {
            w.late_loudness = q.size();
            w.late_c_loud = e.c_loud;
            return;
        }
        step_piece(loudness, q);
        after_loudness(q);
        step_piece(glide, glide_piece(q));
        after_glide(q);
    }

    // After piece q's output loudness was stepped: the check for a flush,
    // then the piece's match targets.
    void after_loudness(Piece q) {
        if (q.size() == 0) return;
        loudness.out.finish_piece(q);
        if (gliding) match_targets(e, w, q);
    }

    // The piece of the glide to step with piece q of the output loudness.
    Piece glide_piece(Piece q) const { return gliding ? q : Piece{}; }

    void after_glide(Piece q) {
        if (q.size() && gliding) apply_match(w, q);
    }

    ~RunStages() {
        if constexpr (Filtered) level.filters.store(dsp);
        if constexpr (Rms) *ms_pole_a.state = level.ms_a.s;
        if constexpr (Rms && Dual) *ms_pole_b.state = level.ms_b.s;
        dsp.loud_out_ms = loudness.out.s;
        dsp.match_gain = glide.g;
    }
};

// The output loudness a short run left for later, stepped now: before a run
// that does not take it up (a long one, the exact engine's) or after a
// change of its coefficient.
void step_late_loudness(DspState& dsp, Scratch& w) {
    if (w.late_loudness == 0) return;
    PoleRun out(Pole{w.late_c_loud, w.out_term, w.out_ms, &dsp.loud_out_ms, kernel::kLoudnessFlush});
    step_piece(out, Piece{0, w.late_loudness});
    out.finish(w.late_loudness);
    w.late_loudness = 0;
}

// The detectors an envelope of N lanes follows: the pair in Dual Mono,
// otherwise the one the routing listens to.
template <size_t N>
std::array<DetectorState*, N> detector_states(DspState& dsp, const Block& e) {
    if constexpr (N == 2) {
        return {&dsp.det_a, &dsp.det_b};
    } else {
        return {e.mode == kSideOnly ? &dsp.det_b : &dsp.det_a};
    }
}

// The characters whose detectors do not read their own output. A run goes
// through in pieces, four deep: while the envelopes follow piece k, the
// levels of piece k + 1, the output loudness of piece k - 1 and the match
// glide of piece k - 2 are stepped in the same loop, so that the serial
// chains overlap instead of following one another; the vector passes of each
// piece come between.
template <uint8_t Style, bool Filtered, bool Dual, bool Plain>
void run_pipelined(DspState& dsp, const Block& e, Scratch& w, const SampleRun& run, uint32_t n) {
    constexpr bool kRms = keeps_mean_square(Style);
    RunStages<Filtered, kRms, Dual> stages(dsp, e, w, run);
    using Follow = EnvelopeStage<Style, Dual, Plain>;
    Envelope<Follow::kLanes> env(detector_states<Follow::kLanes>(dsp, e), e.detector);
    std::optional<Envelope<1>> env_b;
    const Pole in_pole = input_loudness(dsp, e, w);
    Follow follow{env.c, &env, {}, {}, PoleRun(in_pole), &w};
    if constexpr (Follow::kSecond) {
        env_b.emplace(std::array<DetectorState*, 1>{&dsp.det_b}, e.detector);
        follow.env_b = &*env_b;
        follow.c_b = env_b->c;
    }

    // What follows each stage's steps of piece q.
    const bool exact = !Plain && hold_counts(dsp, e);
    const auto levels_done = [&](Piece q, const auto& filters_before) {
        stages.after_levels(q, filters_before);
        if (q.size() == 0) return;
        if (exact) {
            exact_targets<Style>(e.detector, w, w.x_a, w.level_a, q);
            if (Dual) exact_targets<Style>(e.detector, w, w.x_b, w.level_b, q);
        } else {
            targets(Style, e.detector, w, w.x_a, w.level_a, q);
            if (Dual) targets(Style, e.detector, w, w.x_b, w.level_b, q);
        }
    };
    // A piece whose values needed a flush is stepped again with it.
    const auto envelopes_done = [&](Piece q, const Follow& before, const Followers& followers) {
        if (q.size() == 0) return;
        if (follow.needed_flush()) {
            followers.restore(dsp);
            follow.step_flushed(before, q);
        }
        follow.in.finish_piece(q);
        pad_reductions(w, q);
        gain_stage<Style>(e, w, q);
        if (e.hq.runs) hq_stage<Style>(dsp.hq, e, w, q);
    };

    if (n <= kPiece) {
        // One piece: the stages one after the other, each copied once.
        const Piece q{0, n};
        stages.before_levels(q);
        const auto filters_before = stages.level.filters;
        stages.step_levels(q);
        levels_done(q, filters_before);
        const Follow follow_before = follow;
        const Followers followers(dsp);
        step_piece(follow, q);
        envelopes_done(q, follow_before, followers);
        stages.step_output(q);
    } else {
        const int pieces = int((n + kPiece - 1) / kPiece);
        for (int k = 0; k < pieces + 3; ++k) {
            const Piece lq = piece_of(k, n), fq = piece_of(k - 1, n), oq = piece_of(k - 2, n), gq = piece_of(k - 3, n);
            stages.before_levels(lq);
            const auto filters_before = stages.level.filters;
            const Follow follow_before = follow;
            const Followers followers(dsp);
            step_pieces(stages.level, lq, follow, fq, stages.loudness, oq, stages.glide, stages.glide_piece(gq));
            levels_done(lq, filters_before);
            envelopes_done(fq, follow_before, followers);
            stages.after_loudness(oq);
            stages.after_glide(gq);
        }
    }
    env.c = follow.c;
    if constexpr (Follow::kSecond) env_b->c = follow.c_b;
    dsp.loud_in_ms = follow.in.s;
    store_feedback(dsp, e, w, n);
}

// Whether the envelopes run plain: no auto release, no transient weighting
// and no hold, nor any hold still counting down, so that their steps can
// leave those out.
bool plain_envelopes(const DspState& dsp, const Block& e) {
    const kernel::DetectorBlock& b = e.detector;
    return !b.auto_rel && b.split == kFull && !hold_counts(dsp, e);
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_PIPELINE_INL_H
