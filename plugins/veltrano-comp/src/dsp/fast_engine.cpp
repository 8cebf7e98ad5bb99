// The fast engine, compiled once per instruction set by Highway's
// foreach_target and picked at load time by what the processor offers; the
// baseline build runs on any x86-64 or arm64 processor.
//
// A run goes through in stages. Vector passes do everything without a
// recurrence: detector inputs, levels and their logarithms, the static curve,
// makeup, the reduction as a gain, saturation, mix, loudness terms and match
// targets, and the block's peaks. Short scalar passes do the recurrences with
// the reference engine's own arithmetic: sidechain filters, mean squares,
// envelopes (branch-free; a piece in which a value needed the reference's
// per-sample flush is stepped again with it), loudness and the match
// glide. The run is cut into pieces, and the recurrences of neighbouring
// pieces share one loop, so that their chains overlap. The only
// approximations are the engine's own polynomial logarithm and exponential,
// a rational tanh and, for FET, the tolerance its settled reductions meet.
// FET listens to its own output: with one detector, its reductions are
// settled by passes over each piece (FetSettle); Dual Mono's pair runs
// sample by sample in vector registers.
//
// This file only dispatches; the engine's rooms are in fast/: scratch.h (the
// records), scratch-inl.h (copies and padding), fast_math-inl.h,
// recurrences-inl.h, envelope-inl.h, passes-inl.h (the laws' vector passes),
// pipeline-inl.h, fet_chain-inl.h, fet_settle-inl.h and run-inl.h (one run
// through them), each compiled once per instruction set from here.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/fast_engine.cpp"
// Not built: AVX-512 (untested on the machines this is measured on) and SSSE3
// (little over the baseline that SSE4 does not give); each would only add
// build time and code size. SVE neither: its vectors have no size at compile
// time, and the envelopes and FET's detectors keep vectors in their records.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS \
    (HWY_AVX3 | HWY_AVX3_DL | HWY_SSSE3 | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif
// On arm64 NEON is the baseline, built without Highway's runtime dispatch:
// its dispatched NEON asks for the crypto extension, which the Raspberry Pi
// 4 lacks (and GCC 12 leaves implicit constructors outside that pragma).
#if defined(__aarch64__) && !defined(TOOLCHAIN_MISS_SYS_AUXV_H)
#define TOOLCHAIN_MISS_SYS_AUXV_H
#endif
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

#include <array>
#include <cstring>

#include "dsp/fast/run-inl.h"

#if HWY_ONCE
namespace veltrano {
namespace {

using FastKernel = void (*)(DspState&, FastEngineScratch&, const BlockSettings&, const SampleRun&, RunPeaks&);

struct FastTarget {
    FastKernel kernel;
    void (*catch_up)(DspState&, FastEngineScratch&);
    const char* (*name)();
};

// Every compiled instruction set, widest first, with whether this processor
// and system support every extension Highway's build of it may use.
struct Candidate {
    FastTarget target;
    bool supported;
};

#if HWY_ARCH_X86
// F16C from CPUID itself: not every compiler's __builtin_cpu_supports knows it.
bool has_f16c() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
}

// LZCNT, which Highway's AVX2 requires, likewise.
bool has_lzcnt() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx & bit_LZCNT) != 0;
}
#endif

const std::array kCandidates = [] {
#if HWY_ARCH_X86
    __builtin_cpu_init();
    const bool sse4 = __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && has_f16c() &&
                      has_lzcnt();
    (void)avx2;
    (void)sse4;
#endif
    return std::array{
#if HWY_TARGETS & HWY_AVX2
        Candidate{{fast::N_AVX2::process_run_fast, fast::N_AVX2::catch_up, fast::N_AVX2::target_name}, avx2},
#endif
#if HWY_TARGETS & HWY_SSE4
        Candidate{{fast::N_SSE4::process_run_fast, fast::N_SSE4::catch_up, fast::N_SSE4::target_name}, sse4},
#endif
        Candidate{{fast::HWY_STATIC_DISPATCH(process_run_fast), fast::HWY_STATIC_DISPATCH(catch_up),
                   fast::HWY_STATIC_DISPATCH(target_name)},
                  true},
    };
}();

FastTarget widest_supported() {
    for (const Candidate& c : kCandidates)
        if (c.supported) return c.target;
    return kCandidates.back().target;
}

// Chosen while the library loads, never on the audio thread.
FastTarget current_target = widest_supported();

}  // namespace

bool use_fast_engine_target(const char* name) {
    for (const Candidate& c : kCandidates)
        if (c.supported && std::strcmp(c.target.name(), name) == 0) {
            current_target = c.target;
            return true;
        }
    return false;
}

std::vector<const char*> fast_engine_targets() {
    std::vector<const char*> names;
    for (const Candidate& c : kCandidates) names.push_back(c.target.name());
    return names;
}

void process_run_fast(DspState& dsp, FastEngineScratch& scratch, const BlockSettings& settings, const SampleRun& run,
                      RunPeaks& peaks) {
    current_target.kernel(dsp, scratch, settings, run, peaks);
}

void catch_up_fast_engine(DspState& dsp, FastEngineScratch& scratch) { current_target.catch_up(dsp, scratch); }

const char* fast_engine_target() { return current_target.name(); }

}  // namespace veltrano
#endif  // HWY_ONCE
