#pragma once
// Host calls must not throw back into the host: a call that fails on the way
// (out of memory while drawing, say) answers `refused`, or nothing. Formats
// whose answers tell a failed allocation apart give it as `out_of_memory`.

#include <new>

namespace fw {

template <typename Call, typename Result>
Result guarded(Call call, Result refused, Result out_of_memory) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return out_of_memory;
    } catch (...) {
        return refused;
    }
}

template <typename Call>
auto guarded(Call call, decltype(call()) refused) noexcept {
    return guarded(call, refused, refused);
}

template <typename Call>
void guarded(Call call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

}  // namespace fw
