#pragma once
// The fast engine's records, the same for every instruction set: one run's
// scratch arrays, the run-constant block and the pieces a run is cut into.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "dsp/detector_kernel.h"
#include "dsp/fast_engine.h"
#include "dsp/output_kernel.h"
#include "dsp/oversampling.h"

namespace veltrano::fast {

// Every lane count divides this.
constexpr uint32_t kRun = kFastRunCapacity;
static_assert(kRun % 16 == 0);

// One run's inputs and intermediate values, padded to the full capacity so
// that every vector pass runs over whole vectors. It lives in the instance's
// FastEngineScratch.
struct alignas(64) Scratch {
    float left[kRun], right[kRun], sc_left[kRun], sc_right[kRun];
    float thresh[kRun], slope[kRun], makeup_db[kRun], mix[kRun];
    float x_a[kRun], x_b[kRun];            // detector inputs
    float level_a[kRun], level_b[kRun];    // mean squares, then levels in dB
    float gr_a[kRun], gr_b[kRun];          // reductions, dB
    float out_left[kRun], out_right[kRun], gr[kRun];
    float wet_a[kRun], wet_b[kRun];        // the values each detector's feedback reads
    float term_a[kRun], term_b[kRun];      // mean-square terms
    float in_term[kRun], out_term[kRun];   // loudness terms
    float in_ms[kRun], out_ms[kRun], match[kRun];
    // FET's settled feedback (FetSettle), per detector: red[i + 1] the
    // reduction of sample i, red[0] the one before the run; fed[i] the size
    // of sample i - 1's wet value at red[i], one vector longer than a run.
    // The targets linearised as offset + slope × red[i], Dual Mono's two
    // detectors interleaved.
    float fet_red[2][kRun + 16], fet_fed[2][kRun + 16];
    float fet_offset[2 * kRun], fet_slope[2 * kRun];
    // The pair the detectors read: the filtered sidechain, or the input
    // itself when it is its own unfiltered sidechain.
    const float* detect_left;
    const float* detect_right;
    // The output loudness a short run left to the next one, while its match
    // glide rests: its terms wait in out_term[0, late_loudness), to be
    // stepped beside that run's levels (see RunStages::step_levels).
    uint32_t late_loudness;
    float late_c_loud;
};
static_assert(sizeof(Scratch) <= sizeof(FastEngineScratch) && alignof(Scratch) <= alignof(FastEngineScratch));
static_assert(std::is_trivially_default_constructible_v<Scratch>);


// The run-constant part of the engine.
struct Block {
    kernel::DetectorBlock detector;
    kernel::FilterSwitches filters;
    ShaperSlopes shaper;
    uint8_t style, mode;
    bool auto_makeup, loud_match;
    float c_loud, loud_gain, c_match;
    kernel::HqBlock hq;  // its `runs` set per run from the instance's state

    explicit Block(const BlockSettings& s)
        : detector(kernel::make_detector_block(s)),
          filters(kernel::filter_switches(s)),
          shaper(kernel::shaper_slopes(s.style, s.all_btn)),
          style(known_style(s.style)),
          mode(s.stereo_mode < 4 ? s.stereo_mode : uint8_t(kStereo)),
          auto_makeup(s.auto_makeup),
          loud_match(s.loud_match),
          c_loud(s.c_loud),
          loud_gain(1.0f - s.c_loud),
          c_match(s.c_match),
          hq(kernel::hq_block(s.hq, engine_rate(s.sample_rate))) {}
};

// A run goes through in pieces, so that the recurrences of neighbouring
// pieces can share one serial loop (see run_pipelined).
constexpr uint32_t kPiece = 64;
static_assert(kRun % kPiece == 0 && kPiece % 16 == 0);

struct Piece {
    uint32_t from = 0, to = 0;
    uint32_t size() const { return to - from; }
};

// Piece k of a run of n samples; empty before the first and after the last.
inline Piece piece_of(int k, uint32_t n) {
    const uint32_t from = uint32_t(k) * kPiece;
    if (k < 0 || from >= n) return {};
    return {from, std::min(from + kPiece, n)};
}

}  // namespace veltrano::fast
