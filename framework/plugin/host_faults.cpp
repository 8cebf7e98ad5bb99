#include "plugin/host_faults.h"

#include <array>

namespace fw {

std::string_view describe(HostFault fault) {
    switch (fault) {
        case HostFault::kProcessWhileInactive: return "the host processed an inactive instance";
        case HostFault::kProcessWhileStopped: return "the host processed outside start and stop processing";
        case HostFault::kProcessOnTwoThreads: return "the host processed on two threads at once";
        case HostFault::kActivationDuringProcess:
            return "the host activated or deactivated while a block was processing (a call on the wrong thread)";
        case HostFault::kStartWhileInactive: return "the host started processing an inactive instance";
    }
    return "the host misbehaved";
}

void HostFaults::report(std::FILE* to, std::string_view plugin_name) noexcept {
    constexpr std::array kAll{HostFault::kProcessWhileInactive, HostFault::kProcessWhileStopped,
                              HostFault::kProcessOnTwoThreads, HostFault::kActivationDuringProcess,
                              HostFault::kStartWhileInactive};
    const uint32_t fresh = seen_.load(std::memory_order_relaxed) & ~reported_;
    if (fresh == 0) return;
    reported_ |= fresh;
    for (const HostFault fault : kAll) {
        if ((fresh & uint32_t(fault)) == 0) continue;
        const std::string_view text = describe(fault);
        std::fprintf(to, "%.*s: %.*s; the call was refused\n", int(plugin_name.size()), plugin_name.data(),
                     int(text.size()), text.data());
    }
}

}  // namespace fw
