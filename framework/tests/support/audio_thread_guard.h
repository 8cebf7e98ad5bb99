#pragma once
// Traps what an audio thread must never do: while a guard is alive on a
// thread, every heap allocation and every mutex lock made on that thread is
// counted; the heap held can be measured the same way. Link `test_support` into a test program to replace the global
// allocator and interpose the pthread lock calls.

#include <cstddef>

namespace test_support {

class AudioThreadGuard {
public:
    AudioThreadGuard();
    ~AudioThreadGuard();
    AudioThreadGuard(const AudioThreadGuard&) = delete;
    AudioThreadGuard& operator=(const AudioThreadGuard&) = delete;

    size_t allocations() const;
    size_t locks() const;
};

// The most heap held at once, through operator new, by the calling thread
// while the scope is alive, beyond what it held when the scope began.
class HeapPeakScope {
public:
    HeapPeakScope();
    ~HeapPeakScope();
    HeapPeakScope(const HeapPeakScope&) = delete;
    HeapPeakScope& operator=(const HeapPeakScope&) = delete;

    size_t peak_bytes() const;
};

}  // namespace test_support
