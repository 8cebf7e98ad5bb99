#include "audio_thread_guard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace {

thread_local bool g_guarded = false;
thread_local size_t g_allocations = 0;
thread_local size_t g_locks = 0;

void* counted_malloc(size_t size) {
    if (g_guarded) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* counted_aligned(size_t size, std::align_val_t align) {
    if (g_guarded) ++g_allocations;
    const size_t a = static_cast<size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

template <typename Fn>
Fn next_symbol(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void* operator new(size_t size) { return counted_malloc(size); }
void* operator new[](size_t size) { return counted_malloc(size); }
void* operator new(size_t size, std::align_val_t a) { return counted_aligned(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return counted_aligned(size, a); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (g_guarded) ++g_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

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

}  // namespace test_support
