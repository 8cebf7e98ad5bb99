#include "gui/size_negotiation.h"

#include <algorithm>
#include <cmath>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fw::gui {

namespace {

constexpr uint64_t kBytesPerPixel = 16;
constexpr uint64_t kMemoryShare = 8;

uint64_t physical_memory_bytes() {
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
#endif
}

// Bounded before rounding, so a huge size under a large factor never
// overflows the rounding's integer (32 bits on some systems).
uint32_t scaled(uint32_t value, double factor) {
    const double exact = std::min(static_cast<double>(value) * factor, static_cast<double>(largest_window_extent()));
    return static_cast<uint32_t>(std::lround(exact));
}

}  // namespace

uint32_t largest_extent_for_memory(uint64_t memory_bytes) {
    if (memory_bytes == 0) return kLargestWindow;
    const double side = std::sqrt(double(memory_bytes / kMemoryShare / kBytesPerPixel));
    return uint32_t(std::clamp(side, double(kSmallestBound), double(kLargestWindow)));
}

uint32_t largest_window_extent() {
    static const uint32_t largest = largest_extent_for_memory(physical_memory_bytes());
    return largest;
}

WindowSize to_pixels(WindowSize points, double scale) {
    return {scaled(points.width, scale), scaled(points.height, scale)};
}

WindowSize to_points(WindowSize pixels, double scale) {
    return {scaled(pixels.width, 1.0 / scale), scaled(pixels.height, 1.0 / scale)};
}

}  // namespace fw::gui
