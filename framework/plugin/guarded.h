#pragma once
// Host calls must not throw back into the host: a call that fails on the way
// (out of memory while drawing, say) answers `refused`, or nothing.

namespace fw {

template <typename Call>
auto guarded(Call call, decltype(call()) refused) noexcept {
    try {
        return call();
    } catch (...) {
        return refused;
    }
}

template <typename Call>
void guarded(Call call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

}  // namespace fw
