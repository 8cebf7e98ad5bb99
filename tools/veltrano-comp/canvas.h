#pragma once
// A small raster for the tool's PNG plots: filled rectangles, blended over
// what is there, and text in stb's built-in bitmap font.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace veltrano::tool {

// 8-bit sRGB, three bytes a pixel, the top row first.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

struct Rgb {
    uint8_t r, g, b;
};

class Canvas {
public:
    static constexpr int kTextScale = 2;
    static constexpr int kTextHeight = 7 * kTextScale;

    Canvas(uint32_t width, uint32_t height);

    // Columns x0..x1-1 of rows y0..y1-1, clipped to the picture.
    void fill(int x0, int y0, int x1, int y1, Rgb colour, float opacity = 1.0f);
    // Text with its top left corner at (x, y).
    void text(int x, int y, const std::string& line, Rgb colour);
    static int text_width(const std::string& line);

    int width() const { return int(image_.width); }
    int height() const { return int(image_.height); }
    RgbImage take() { return std::move(image_); }

private:
    RgbImage image_;
};

// A plot's horizontal grid line across columns [left, right), its label
// ending a little left of `left`, centred on the line.
void draw_grid_row(Canvas& canvas, int left, int right, int row, const std::string& label, Rgb line, Rgb label_colour);

// A plot's title at the top left and its legend, a swatch before each
// entry, ending at column `right`.
struct LegendEntry {
    const char* name;
    Rgb colour;
};
void draw_title_and_legend(Canvas& canvas, int left, int right, const std::string& title, Rgb title_colour,
                           std::span<const LegendEntry> entries, Rgb label_colour);

}  // namespace veltrano::tool
