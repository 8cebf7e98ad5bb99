#include "gui/png_file.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <vector>

namespace fw::gui {

namespace {

constexpr size_t kChannels = 4;
constexpr uint8_t kOpaque = 255;

}  // namespace

bool write_png(const std::string& path, WindowSize size, std::span<const uint8_t> bottom_up_rgba) {
    const size_t row_bytes = size_t(size.width) * kChannels;
    if (size.width == 0 || size.height == 0 || bottom_up_rgba.size() != row_bytes * size.height) return false;
    std::vector<uint8_t> top_down(bottom_up_rgba.size());
    for (size_t row = 0; row < size.height; ++row) {
        const size_t from = (size.height - 1 - row) * row_bytes;
        std::copy_n(bottom_up_rgba.begin() + std::ptrdiff_t(from), row_bytes,
                    top_down.begin() + std::ptrdiff_t(row * row_bytes));
    }
    for (size_t alpha = kChannels - 1; alpha < top_down.size(); alpha += kChannels) top_down[alpha] = kOpaque;
    return stbi_write_png(path.c_str(), int(size.width), int(size.height), int(kChannels), top_down.data(),
                          int(row_bytes)) != 0;
}

}  // namespace fw::gui
