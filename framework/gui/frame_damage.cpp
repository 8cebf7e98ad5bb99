/*
 * Each frame's triangles are hashed into a grid of tiles, tiles whose hash differs from the
 * previous frame's are merged into rectangles, and the draw commands are then cut down to those
 * rectangles. `update()` has to see the frame before `restrict_drawing()` rewrites it, because
 * clip rectangles are part of the hashes. The digests of one frame are kept as the baseline for
 * the next, so each frame that reaches the back buffer should pass through `update()`, or
 * `forget()` be called. `scissor_box()` and `clip_of()` are a pair: the second writes clip
 * rectangles that the first turns back into the same whole pixels.
 */
#include "gui/frame_damage.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fw::gui {

namespace {

// A few dirty rectangles are cheaper than the whole window; a scatter of
// them is not (every command is repeated for each), nor a window mostly dirty.
constexpr size_t kMostRects = 12;
// For a window of 800 by 600 (480000 pixels), more than 336000 dirty pixels turn the result into
// one full rectangle.
constexpr double kMostDirtyShare = 0.7;
// Antialiased edges and rounding reach a little past a triangle's vertices.
constexpr float kMarginPixels = 1.0f;

// Depends on order: the same triangles drawn in another order give another digest, as they must
// where they blend or overlap.
uint64_t mix(uint64_t hash, uint64_t value) {
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash * 0xFF51AFD7ED558CCDull;
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different, which costs a redraw at
// most. The result is 64 bits wide so that callers can shift it by 32.
uint64_t bits_of(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t digest_vertex(uint64_t hash, const ImDrawVert& v) {
    hash = mix(hash, bits_of(v.pos.x) << 32 | bits_of(v.pos.y));
    hash = mix(hash, bits_of(v.uv.x) << 32 | bits_of(v.uv.y));
    return mix(hash, v.col);
}

// Seeds the digest of each triangle in the command, so a change of clip rectangle or texture marks
// the tiles under it even if no vertex moved. Only the texture's identity goes in, not its
// contents; new contents need `forget()`.
uint64_t digest_command(const ImDrawCmd& cmd) {
    uint64_t hash = mix(0, bits_of(cmd.ClipRect.x) << 32 | bits_of(cmd.ClipRect.y));
    hash = mix(hash, bits_of(cmd.ClipRect.z) << 32 | bits_of(cmd.ClipRect.w));
    return mix(hash, uint64_t(reinterpret_cast<uintptr_t>(cmd.TextureId)));
}

// Restricted drawing must fill exactly the pixels a whole render fills
// within each rectangle: a command's scissor box is cut to the rectangle,
// and written back as a clip rectangle that truncates to it.
constexpr float kBelowOnePixel = 0.004f;  // more than a float's step at 8192, less than a pixel

// The offsets differ by axis because `scissor_box()` truncates y from the bottom edge. At scale 1,
// height 600, the box 32..64 on both axes becomes x 32.004..64.5 and y 31.5..63.996. Back through
// `scissor_box()`, x0 is 32 and the width int(32.496) = 32; the bottom is 600 - int(536.004) = 64
// and the height 32, so the top is 32 again.
ImVec4 clip_of(const PixelRect& r, const ImDrawData& data) {
    const ImVec2 scale = data.FramebufferScale;
    const ImVec2 origin = data.DisplayPos;
    return {origin.x + (float(r.x0) + kBelowOnePixel) / scale.x, origin.y + (float(r.y0) - 0.5f) / scale.y,
            origin.x + (float(r.x1) + 0.5f) / scale.x, origin.y + (float(r.y1) - kBelowOnePixel) / scale.y};
}

// Boxes that do not meet give an inverted result (x0 >= x1 or y0 >= y1), which the caller has to
// test for.
PixelRect intersection(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace

// The returned vector is a member, overwritten by the next call. It is empty when no tile changed.
const std::vector<PixelRect>& FrameDamage::update(const ImDrawData& data) {
    const int width = int(std::lround(data.DisplaySize.x * data.FramebufferScale.x));
    const int height = int(std::lround(data.DisplaySize.y * data.FramebufferScale.y));
    const int tile = std::max(1, int(std::lround(kTilePoints * data.FramebufferScale.x)));
    if (width != width_ || height != height_ || tile != tile_) {
        width_ = width;
        height_ = height;
        tile_ = tile;
        // Rounded up, so a partial tile at the edge counts: 100 pixels in tiles of 32 make 4
        // columns, the last 4 pixels wide.
        columns_ = (width + tile - 1) / tile;
        rows_ = (height + tile - 1) / tile;
        valid_ = false;
    }
    // Runs even when there is nothing valid to compare with, since the next frame needs these
    // digests as its baseline.
    digest_tiles(data);
    rects_.clear();
    if (valid_) collect_rects();
    if (!valid_ || rects_.size() > kMostRects) rects_.assign(1, PixelRect{0, 0, width_, height_});
    std::swap(tiles_, last_);
    valid_ = true;
    return rects_;
}

void FrameDamage::digest_tiles(const ImDrawData& data) {
    // Zero stands for a tile that no triangle touches, so a tile whose last triangle went away
    // also differs from before.
    tiles_.assign(size_t(columns_) * size_t(rows_), 0);
    if (tiles_.empty()) return;
    const ImVec2 scale = data.FramebufferScale;
    const ImVec2 origin = data.DisplayPos;
    // Clamped before the conversion: a point far outside converts safely.
    const auto tile_at = [this](float pixel, int count) {
        return int(std::clamp(pixel / float(tile_), 0.0f, float(count - 1)));
    };
    // Both ends of a span are included. A right edge at pixel 64 with 32-pixel tiles marks column
    // 2 as touched, which at worst redraws a tile too many.
    const auto column_of = [&](float x) { return tile_at((x - origin.x) * scale.x, columns_); };
    const auto row_of = [&](float y) { return tile_at((y - origin.y) * scale.y, rows_); };
    const float margin_x = kMarginPixels / scale.x, margin_y = kMarginPixels / scale.y;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            const uint64_t command = digest_command(cmd);
            const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
            const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
            // Written as `i + 2 < ElemCount` because the count is unsigned: subtracting from a
            // count of 0 would wrap around.
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawVert& a = vertices[indices[i]];
                const ImDrawVert& b = vertices[indices[i + 1]];
                const ImDrawVert& c = vertices[indices[i + 2]];
                // The bounding box stands in for the triangle, so a long diagonal marks tiles it
                // only passes near. The margin is added before the cut to the clip rectangle,
                // beyond which nothing is drawn.
                const float x0 = std::max(std::min({a.pos.x, b.pos.x, c.pos.x}) - margin_x, cmd.ClipRect.x);
                const float y0 = std::max(std::min({a.pos.y, b.pos.y, c.pos.y}) - margin_y, cmd.ClipRect.y);
                const float x1 = std::min(std::max({a.pos.x, b.pos.x, c.pos.x}) + margin_x, cmd.ClipRect.z);
                const float y1 = std::min(std::max({a.pos.y, b.pos.y, c.pos.y}) + margin_y, cmd.ClipRect.w);
                if (!(x0 < x1 && y0 < y1)) continue;  // clipped away (or not a number): draws nothing
                const uint64_t triangle = digest_vertex(digest_vertex(digest_vertex(command, a), b), c);
                const int column_end = column_of(x1), row_end = row_of(y1);
                for (int row = row_of(y0); row <= row_end; ++row)
                    for (int column = column_of(x0); column <= column_end; ++column) {
                        uint64_t& tile = tiles_[size_t(row) * size_t(columns_) + size_t(column)];
                        tile = mix(tile, triangle);
                    }
            }
        }
    }
}

// Dirty tiles in runs along each row, and runs of the same span in rows one
// below another made into one rectangle.
void FrameDamage::collect_rects() {
    int64_t dirty_area = 0;
    for (int row = 0; row < rows_; ++row) {
        runs_.clear();
        for (int column = 0; column < columns_;) {
            const size_t at = size_t(row) * size_t(columns_);
            if (tiles_[at + size_t(column)] == last_[at + size_t(column)]) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < columns_ && tiles_[at + size_t(column)] != last_[at + size_t(column)]) ++column;
            // Tiles on the right and bottom edges are cut to the window, so no rectangle reaches
            // outside it.
            runs_.push_back({start * tile_, row * tile_, std::min(column * tile_, width_),
                             std::min((row + 1) * tile_, height_)});
        }
        // Rows are visited from top to bottom, so a rectangle only ever grows downwards. With
        // 32-pixel tiles, columns 2 and 3 dirty in rows 0 and 1 give {64, 0, 128, 32}, then {64,
        // 32, 128, 64}, joined into {64, 0, 128, 64}. A run of another span starts a rectangle of
        // its own, and the rectangles never overlap.
        for (const PixelRect& run : runs_) {
            dirty_area += run.area();
            const auto above = std::find_if(rects_.begin(), rects_.end(), [&](const PixelRect& r) {
                return r.x0 == run.x0 && r.x1 == run.x1 && r.y1 == run.y0;
            });
            if (above != rects_.end()) {
                above->y1 = run.y1;
            } else {
                rects_.push_back(run);
            }
        }
    }
    if (double(dirty_area) > kMostDirtyShare * double(width_) * double(height_))
        rects_.assign(1, PixelRect{0, 0, width_, height_});
}

PixelRect scissor_box(const ImVec4& clip, const ImDrawData& data) {
    const ImVec2 scale = data.FramebufferScale;
    const ImVec2 origin = data.DisplayPos;
    const int height = int(data.DisplaySize.y * scale.y);
    const ImVec2 min((clip.x - origin.x) * scale.x, (clip.y - origin.y) * scale.y);
    const ImVec2 max((clip.z - origin.x) * scale.x, (clip.w - origin.y) * scale.y);
    // Negated so that a clip rectangle with a NaN also gives an empty box.
    if (!(max.x > min.x && max.y > min.y)) return {};
    // Beyond what any window holds (no editor draws there), taken as the
    // whole window.
    constexpr float kFarOut = 1e7f;
    // The limits are halved so that the box's width and height still fit an int.
    if (std::fabs(min.x) > kFarOut || std::fabs(min.y) > kFarOut || std::fabs(max.x) > kFarOut ||
        std::fabs(max.y) > kFarOut)
        return {std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::min() / 2,
                std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2};
    // Extents are truncated separately from the origin, so the box can be smaller than the clip
    // rectangle. At height 600, y from 10.6 to 20.4 gives a bottom of 600 - int(579.6) = 21 and a
    // height of int(9.8) = 9, hence rows 12 to 20.
    const int x0 = int(min.x), bottom = height - int(float(height) - max.y);
    return {x0, bottom - int(max.y - min.y), x0 + int(max.x - min.x), bottom};
}

bool restrict_drawing(ImDrawData& data, const std::vector<PixelRect>& rects) {
    // Every list is checked before the first is changed, so a refusal leaves the whole frame
    // intact.
    for (int l = 0; l < data.CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer)
            if (cmd.UserCallback != nullptr) return false;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        ImVector<ImDrawCmd>& commands = data.CmdLists[l]->CmdBuffer;
        ImVector<ImDrawCmd> restricted;
        restricted.reserve(commands.Size * int(rects.size()));
        for (const ImDrawCmd& cmd : commands) {
            const PixelRect whole = scissor_box(cmd.ClipRect, data);
            // The rectangles must not overlap: a translucent command would blend twice where two
            // of them share pixels.
            for (const PixelRect& rect : rects) {
                const PixelRect part = intersection(whole, rect);
                if (part.x0 >= part.x1 || part.y0 >= part.y1) continue;
                // The copies share the original's index range and differ only in clip rectangle,
                // so vertex and index buffers stay as they are. A command that meets no rectangle
                // disappears.
                restricted.push_back(cmd);
                restricted.back().ClipRect = clip_of(part, data);
            }
        }
        commands.swap(restricted);
    }
    return true;
}

}  // namespace fw::gui
