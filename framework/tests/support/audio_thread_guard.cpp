/*
 * Counts the heap allocations and mutex locks of the calling thread and tracks the heap bytes it
 * holds, by replacing the global operator new and delete and by wrapping two pthread lock calls.
 * All state is thread-local, so a scope sees nothing of other threads. Constructing a scope zeroes
 * its counters and raises a flag that the replaced functions check; destroying it lowers the flag.
 * Scopes of the same kind share these variables, so they must not be nested on one thread.
 */
#include "audio_thread_guard.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>

#include <cstdlib>
#include <new>

namespace {

thread_local bool g_guarded = false;
thread_local size_t g_allocations = 0;
thread_local size_t g_locks = 0;
thread_local bool g_measuring = false;
// Signed, because freeing memory from before the scope takes it below zero: free 100 bytes, then
// allocate 60, and it stands at -40 while the peak stays 0.
thread_local int64_t g_held = 0;  // bytes, since the measuring scope began
thread_local int64_t g_peak = 0;

void* held(void* p) {
    if (g_measuring && p) {
        // The usable size may exceed the requested one, so the peak measures what the allocator
        // handed out. Allocation and release must use the same measure or the balance would drift.
        g_held += int64_t(malloc_usable_size(p));
        g_peak = std::max(g_peak, g_held);
    }
    return p;
}

void release(void* p) noexcept {
    // The size has to be read before free, while the block still belongs to the caller.
    if (g_measuring && p) g_held -= int64_t(malloc_usable_size(p));
    std::free(p);
}

void* counted_malloc(size_t size) {
    if (g_guarded) ++g_allocations;
    // malloc(0) may return null, which would be taken for a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return held(p);
    throw std::bad_alloc();
}

void* counted_aligned(size_t size, std::align_val_t align) {
    if (g_guarded) ++g_allocations;
    const size_t a = static_cast<size_t>(align);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc requires in C11: 100
    // bytes at alignment 64 give 163 / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return held(p);
    throw std::bad_alloc();
}

template <typename Fn>
Fn next_symbol(const char* name) {
    // RTLD_NEXT searches the objects after this one, so the wrapper finds the C library's function
    // and not itself, which would recurse without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void* operator new(size_t size) { return counted_malloc(size); }
void* operator new[](size_t size) { return counted_malloc(size); }
void* operator new(size_t size, std::align_val_t a) { return counted_aligned(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return counted_aligned(size, a); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (g_guarded) ++g_allocations;
    // This form reports failure by returning null, which held passes through uncounted.
    return held(std::malloc(size ? size : 1));
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }

// Locks taken anywhere on a guarded thread, including inside the C++ runtime
// and a loaded plug-in: exported so that they interpose on the C library's.
#define INTERPOSE extern "C" __attribute__((visibility("default")))

INTERPOSE int pthread_mutex_lock(pthread_mutex_t* m) {
    static const auto real = next_symbol<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    if (g_guarded) ++g_locks;
    return real(m);
}

INTERPOSE int pthread_mutex_trylock(pthread_mutex_t* m) {
    static const auto real = next_symbol<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    // Counted before the attempt, so a trylock that finds the mutex busy counts as well.
    if (g_guarded) ++g_locks;
    return real(m);
}

namespace test_support {

AudioThreadGuard::AudioThreadGuard() {
    g_allocations = 0;
    g_locks = 0;
    g_guarded = true;
}

AudioThreadGuard::~AudioThreadGuard() { g_guarded = false; }

size_t AudioThreadGuard::allocations() const { return g_allocations; }
size_t AudioThreadGuard::locks() const { return g_locks; }

HeapPeakScope::HeapPeakScope() {
    g_held = 0;
    g_peak = 0;
    g_measuring = true;
}

HeapPeakScope::~HeapPeakScope() { g_measuring = false; }

// The peak starts at 0 and is only raised, so the cast to an unsigned type cannot meet a negative
// value.
size_t HeapPeakScope::peak_bytes() const { return size_t(g_peak); }

}  // namespace test_support
