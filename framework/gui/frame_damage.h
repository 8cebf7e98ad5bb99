#pragma once
// Which parts of the window a frame changes, so that a software renderer
// (which pays for every pixel it fills) redraws only those into the back
// buffer it keeps, and shows only those. Playing, the history traces, the
// meters and the operating point move; most of the window's pixels do not.
//
// The window is cut into tiles. A tile's pixels follow from the triangles
// that touch it, in drawing order (their vertices, clip rectangle and
// texture), and from the textures: a tile whose sequence of triangles is the
// same as last frame's shows the same pixels, and is left as it is. Each
// tile keeps a 64-bit digest of its sequence.

#include <cstdint>
#include <vector>

#include "gui/window_shell.h"

struct ImDrawData;
struct ImVec4;

namespace fw::gui {

class FrameDamage {
public:
    // A tile's side in points, so that a larger scale gives as many tiles.
    static constexpr float kTilePoints = 32.0f;

    // The rectangles this frame changes against the last one given (all of
    // the window after forget(), a new size or scale), as few as the tiles
    // allow.
    const std::vector<PixelRect>& update(const ImDrawData& data);
    // The next frame is drawn whole: the back buffer no longer holds the
    // last one (new textures, another renderer).
    void forget() { valid_ = false; }

private:
    void digest_tiles(const ImDrawData& data);
    void collect_rects();

    int width_ = 0;
    int height_ = 0;
    int tile_ = 1;  // pixels
    int columns_ = 0;
    int rows_ = 0;
    std::vector<uint64_t> tiles_;
    std::vector<uint64_t> last_;
    std::vector<PixelRect> rects_;
    std::vector<PixelRect> runs_;
    bool valid_ = false;
};

// The pixels the toolkit's renderer lets a command with this clip rectangle
// (points) fill: it truncates the box's origin and extent.
PixelRect scissor_box(const ImVec4& clip, const ImDrawData& data);

// Restricts the frame's drawing to `rects` (from FrameDamage): each command
// is repeated for every rectangle it meets, clipped to it, so that the
// toolkit's renderer fills no pixel outside them. False (the data unchanged)
// where a command is a callback, which cannot be repeated.
bool restrict_drawing(ImDrawData& data, const std::vector<PixelRect>& rects);

}  // namespace fw::gui
