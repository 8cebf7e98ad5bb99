#include "gui/size_negotiation.h"

#include <cmath>

namespace fw::gui {

namespace {

uint32_t scaled(uint32_t value, double factor) {
    return static_cast<uint32_t>(std::lround(static_cast<double>(value) * factor));
}

}  // namespace

WindowSize to_pixels(WindowSize points, double scale) {
    return {scaled(points.width, scale), scaled(points.height, scale)};
}

WindowSize to_points(WindowSize pixels, double scale) {
    return {scaled(pixels.width, 1.0 / scale), scaled(pixels.height, 1.0 / scale)};
}

}  // namespace fw::gui
