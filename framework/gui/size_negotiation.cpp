#include "gui/size_negotiation.h"

#include <cmath>

namespace fw::gui {

namespace {

// Bounded before rounding, so a huge size under a large factor never
// overflows the rounding's integer (32 bits on some systems).
uint32_t scaled(uint32_t value, double factor) {
    const double exact = std::min(static_cast<double>(value) * factor, static_cast<double>(kMaxEditorExtent));
    return static_cast<uint32_t>(std::lround(exact));
}

}  // namespace

WindowSize to_pixels(WindowSize points, double scale) {
    return {scaled(points.width, scale), scaled(points.height, scale)};
}

WindowSize to_points(WindowSize pixels, double scale) {
    return {scaled(pixels.width, 1.0 / scale), scaled(pixels.height, 1.0 / scale)};
}

}  // namespace fw::gui
