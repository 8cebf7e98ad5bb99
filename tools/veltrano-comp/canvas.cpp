/*
 * Draws plots into a plain RGB buffer. All drawing ends in Canvas::fill, which clips to the
 * picture and blends: text becomes small filled rectangles, and the grid and legend helpers are
 * built from fill and text. Later calls paint over earlier ones, so the order of calls decides
 * what lies on top.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace veltrano::tool {
namespace {

uint8_t mix(uint8_t under, uint8_t over, float opacity) { return uint8_t(std::lround(under + (over - under) * opacity)); }

// stb takes a writable, null-terminated char pointer, hence the copy.
std::vector<char> c_string(const std::string& line) {
    std::vector<char> chars(line.begin(), line.end());
    chars.push_back('\0');
    return chars;
}

}  // namespace

// The zeroed bytes make the picture start black.
Canvas::Canvas(uint32_t width, uint32_t height) : image_{width, height, std::vector<uint8_t>(size_t(width) * height * 3)} {}

void Canvas::fill(int x0, int y0, int x1, int y1, Rgb colour, float opacity) {
    // Clipping first keeps the index below in range; an empty or reversed rectangle paints
    // nothing.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, width()), y1 = std::min(y1, height());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t* p = &image_.rgb[(size_t(y) * image_.width + size_t(x)) * 3];
            p[0] = mix(p[0], colour.r, opacity);
            p[1] = mix(p[1], colour.g, opacity);
            p[2] = mix(p[2], colour.b, opacity);
        }
}

// Drawn from the quads stb's font makes for the line: a glyph is up to a
// dozen quads of four 16-byte vertices (a short buffer cuts glyphs off).
void Canvas::text(int x, int y, const std::string& line, Rgb colour) {
    constexpr size_t kBytesPerGlyph = 16 * 4 * 16;
    std::vector<char> buffer(line.size() * kBytesPerGlyph + 64);
    std::vector<char> chars = c_string(line);
    unsigned char white[4] = {255, 255, 255, 255};
    const int quads = stb_easy_font_print(0, 0, chars.data(), white, buffer.data(), int(buffer.size()));
    // Has to match the 16 bytes stb writes for a vertex.
    struct Vertex {
        float x, y, z;
        unsigned char colour[4];
    };
    const auto* vertices = reinterpret_cast<const Vertex*>(buffer.data());
    for (int q = 0; q < quads; ++q) {
        const Vertex* v = vertices + 4 * q;
        // Taking the extremes avoids relying on the order of the corners.
        const float left = std::min({v[0].x, v[1].x, v[2].x, v[3].x});
        const float top = std::min({v[0].y, v[1].y, v[2].y, v[3].y});
        const float right = std::max({v[0].x, v[1].x, v[2].x, v[3].x});
        const float bottom = std::max({v[0].y, v[1].y, v[2].y, v[3].y});
        fill(x + int(left * kTextScale), y + int(top * kTextScale), x + int(right * kTextScale),
             y + int(bottom * kTextScale), colour);
    }
}

int Canvas::text_width(const std::string& line) {
    std::vector<char> chars = c_string(line);
    return stb_easy_font_width(chars.data()) * kTextScale;
}

void draw_grid_row(Canvas& canvas, int left, int right, int row, const std::string& label, Rgb line, Rgb label_colour) {
    constexpr int kLabelGap = 8;
    canvas.fill(left, row, right, row + 1, line);
    canvas.text(left - kLabelGap - Canvas::text_width(label), row - Canvas::kTextHeight / 2, label, label_colour);
}

void draw_title_and_legend(Canvas& canvas, int left, int right, const std::string& title, Rgb title_colour,
                           std::span<const LegendEntry> entries, Rgb label_colour) {
    constexpr int kTop = 14, kSwatch = 12;
    canvas.text(left, kTop, title, title_colour);
    int x = right;
    // Goes backwards from the right edge, so the entries still read in their given order.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        x -= Canvas::text_width(it->name);
        canvas.text(x, kTop, it->name, label_colour);
        x -= kSwatch + 8;
        canvas.fill(x, kTop, x + kSwatch, kTop + kSwatch, it->colour);
        x -= 24;
    }
}

}  // namespace veltrano::tool
