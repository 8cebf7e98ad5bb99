// The recurrences' serial steps: one-poles stepped with the reference's
// rounding and flushed after each piece (stepped again with the per-sample
// flush where a value needed it), and the sidechain filters.

#if defined(VELTRANO_DSP_FAST_RECURRENCES_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANO_DSP_FAST_RECURRENCES_INL_H
#undef VELTRANO_DSP_FAST_RECURRENCES_INL_H
#else
#define VELTRANO_DSP_FAST_RECURRENCES_INL_H
#endif

#include <hwy/highway.h>

#include "dsp/biquad_kernel.h"
#include "dsp/fast/scratch-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltrano::fast::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The reference's one-pole with its per-sample flush, for runs in which a
// value needs flushing (a tiny or non-finite one): the state is cleared
// exactly where the reference engine clears it. Returns the last state.
inline float one_pole_exact(float c, const float* u, float* y, uint32_t n, float state, float limit) {
    for (uint32_t i = 0; i < n; ++i) y[i] = state = flush_state(c * state + u[i], limit);
    return state;
}

// One one-pole recurrence of a run: y[i] = c y[i-1] + u[i], starting from
// and ending in `state`.
struct Pole {
    float c;
    const float* u;
    float* y;
    float* state;
    float limit;
};

// The state at the end of a piece, flushed as the reference flushes it;
// true if the piece has to be stepped again. Only a value that is not finite
// matters: a non-finite term or input keeps every later state of its
// recurrence non-finite, so the piece's last state tells whether one reached
// it, and the piece is then stepped again with the per-sample flush, so that
// it spoils only its own sample. A value below the limit is cleared here
// instead of on the sample where it fell below it: up to a piece later,
// which moves nothing by more than the limit itself.
inline bool flush_at_end(float& state, float limit) {
    const float magnitude = std::fabs(state);
    if (!(magnitude <= FLT_MAX)) return true;
    if (magnitude < limit) state = 0.0f;
    return false;
}

// One recurrence stepped sample by sample, rounding exactly as the reference
// engine rounds it: a float one-pole this slow carries a rounding bias of up
// to 1 / (1 - c) units in the last place, which only the same operations in
// the same order reproduce. The reference flushes every sample; here the
// state is flushed after each piece (flush_at_end).
struct PoleRun {
    Pole p{};
    float s = 0.0f;
    float piece_start = 0.0f;

    PoleRun() = default;
    explicit PoleRun(const Pole& pole) : p(pole), s(*pole.state), piece_start(s) {}
    HWY_INLINE void step(uint32_t i) { p.y[i] = s = p.c * s + p.u[i]; }

    // After piece q: whether it had to be stepped again with the flush.
    HWY_INLINE bool finish_piece(Piece q) {
        if (q.size() == 0) return false;
        const bool again = flush_at_end(s, p.limit);
        if (again) step_again(q);
        pad_piece(p.y, q);
        piece_start = s;
        return again;
    }

    // Piece q stepped again with the flush, its terms having changed.
    HWY_INLINE void finish_piece_exact(Piece q) {
        step_again(q);
        piece_start = s;
    }

    // The whole run as one piece, then the state stored.
    HWY_INLINE bool finish(uint32_t n) {
        const bool again = finish_piece({0, n});
        *p.state = s;
        return again;
    }

  private:
    // The state goes to the call by value, so that the run's object stays
    // local to its loop: a call that received it would make every store to
    // the run's arrays a possible change of `s`, which then goes through
    // memory on every sample's chain.
    HWY_INLINE void step_again(Piece q) {
        s = one_pole_exact(p.c, p.u + q.from, p.y + q.from, q.size(), piece_start, p.limit);
        pad_piece(p.y, q);
    }
};

// The four sidechain filters of a run, held in registers by the loops.
struct Filters {
    Biquad hpf_left, hpf_right, lpf_left, lpf_right;

    Filters() = default;
    explicit Filters(const DspState& dsp)
        : hpf_left(dsp.hpf_left), hpf_right(dsp.hpf_right), lpf_left(dsp.lpf_left), lpf_right(dsp.lpf_right) {}
    void store(DspState& dsp) const {
        dsp.hpf_left = hpf_left;
        dsp.hpf_right = hpf_right;
        dsp.lpf_left = lpf_left;
        dsp.lpf_right = lpf_right;
    }
};

// One transposed direct form II step with the reference's operations but
// without its flush, which would stand on the recurrence's chain.
HWY_INLINE float biquad_unflushed(Biquad& f, float x) {
    const float y = f.b0 * x + f.s1;
    f.s1 = f.b1 * x - f.a1 * y + f.s2;
    f.s2 = f.b2 * x - f.a2 * y;
    return y;
}

// Piece q of the sidechain filtered with the reference's per-sample flush,
// from the run's own input.
void filter_exact(Filters& f, const kernel::FilterSwitches& on, Scratch& w, const SampleRun& run, Piece q) {
    for (uint32_t i = q.from; i < q.to; ++i) {
        float fl = run.sc_left[i], fr = run.sc_right[i];
        if (on.hpf_on) {
            fl = kernel::biquad_step(f.hpf_left, fl);
            fr = kernel::biquad_step(f.hpf_right, fr);
        }
        if (on.lpf_on) {
            fl = kernel::biquad_step(f.lpf_left, fl);
            fr = kernel::biquad_step(f.lpf_right, fr);
        }
        w.sc_left[i] = fl;
        w.sc_right[i] = fr;
    }
}

// The filters' states flushed after a piece; true if a non-finite value
// reached one, when the piece has to be filtered again with the flush.
bool flush_filters(Filters& f, const kernel::FilterSwitches& on) {
    bool again = false;
    const auto flush = [&](Biquad& b) {
        again = flush_at_end(b.s1, kernel::kBiquadStateFlush) || again;
        again = flush_at_end(b.s2, kernel::kBiquadStateFlush) || again;
    };
    if (on.hpf_on) {
        flush(f.hpf_left);
        flush(f.hpf_right);
    }
    if (on.lpf_on) {
        flush(f.lpf_left);
        flush(f.lpf_right);
    }
    return again;
}

}  // namespace veltrano::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // VELTRANO_DSP_FAST_RECURRENCES_INL_H
