#pragma once
// The fast engine: the output stage's results for a run of samples, computed
// in vector passes where samples do not depend on each other and in short
// scalar passes for the recurrences. It is checked against `process_run`, the
// exact engine, within 1e-5 per output sample and 1e-3 dB of reduction.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/peaks.h"
#include "dsp/reference_engine.h"

namespace veltrano {

// Frames per call at most.
inline constexpr uint32_t kFastRunCapacity = 512;

// The engine's work memory for one instance: a run's inputs, intermediate
// values and results, too large for the audio thread's stack.
struct alignas(64) FastEngineScratch {
    std::byte bytes[37 * kFastRunCapacity * sizeof(float)];
};

// `process_run` for up to kFastRunCapacity frames, widening `peaks` by the
// run's inputs, outputs and reductions. Unlike `process_run`, the outputs may
// alias the inputs (a host processing in place).
void process_run_fast(DspState& dsp, FastEngineScratch& scratch, const BlockSettings& settings, const SampleRun& run,
                      RunPeaks& peaks);

// What the fast engine's runs left for later done now, so that `dsp` holds
// what `process_run` would have left: before another engine runs on it, or
// before it is cleared.
void catch_up_fast_engine(DspState& dsp, FastEngineScratch& scratch);

// The instruction set the fast engine runs, chosen when the library loads as
// the widest the processor supports: on x86-64 "AVX2", "SSE4" or "SCALAR",
// the baseline any x86-64 processor runs; on arm64 "NEON", which every arm64
// processor runs.
const char* fast_engine_target();

// Every instruction set this build has, widest first, whether or not this
// processor offers it.
std::vector<const char*> fast_engine_targets();

// Tests and benchmarks only, with no audio running: switches the fast engine
// of every instance to the named instruction set; false if this processor or
// build lacks it.
bool use_fast_engine_target(const char* name);

}  // namespace veltrano
