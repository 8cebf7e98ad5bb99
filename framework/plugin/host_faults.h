#pragma once
// Host calls out of turn: process before activation or outside start and
// stop, two audio threads at once, activation changed under a running block.
// The instance refuses each (no audio is touched, no state changes) and
// notes it here; the audio thread only sets a bit. A debug build says what
// it saw on stderr once per kind, from the main thread, so that a host's
// developer learns of it without the audio thread ever printing.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace fw {

enum class HostFault : uint32_t {
    kProcessWhileInactive = 1u << 0,
    kProcessWhileStopped = 1u << 1,
    kProcessOnTwoThreads = 1u << 2,
    kActivationDuringProcess = 1u << 3,
    kStartWhileInactive = 1u << 4,
};

std::string_view describe(HostFault fault);

class HostFaults {
public:
    // Any thread; allocates nothing.
    void note(HostFault fault) noexcept { seen_.fetch_or(uint32_t(fault), std::memory_order_relaxed); }
    bool seen(HostFault fault) const noexcept { return (seen_.load(std::memory_order_relaxed) & uint32_t(fault)) != 0; }

    // Main thread: one line to `to` for each kind noted since it was last
    // told; every kind is told once in an instance's life.
    void report(std::FILE* to, std::string_view plugin_name) noexcept;

private:
    std::atomic<uint32_t> seen_{0};
    uint32_t reported_ = 0;
};

}  // namespace fw
