#pragma once
// Flush-to-zero and denormals-are-zero for the lifetime of a scope, so a long
// decaying tail never drops the processor onto its slow path.

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace fw {

class ScopedFlushDenormals {
public:
#if defined(__SSE__) || defined(_M_X64)
    static constexpr unsigned kFtzDaz = 0x8040;
    ScopedFlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFtzDaz); }
    ~ScopedFlushDenormals() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#elif defined(__aarch64__)
    // FPCR.FZ: denormal inputs and results are zero, in scalar and NEON code
    // alike, as FTZ with DAZ on x86-64.
    static constexpr unsigned kFlushToZero = 1u << 24;
    ScopedFlushDenormals() : saved_(__builtin_aarch64_get_fpcr()) { __builtin_aarch64_set_fpcr(saved_ | kFlushToZero); }
    ~ScopedFlushDenormals() { __builtin_aarch64_set_fpcr(saved_); }

private:
    unsigned saved_;
#endif
};

}  // namespace fw
