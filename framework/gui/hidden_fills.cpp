/*
 * Finds opaque, untextured rectangles in the frame's draw data and collapses those that later ones
 * cover completely, so that no pixels are spent on them. `find_fills()` lists the candidates in
 * drawing order; `drop_hidden_fills()` walks them from last to first, gathering the areas already
 * known to be covered, and asks `covered()` about each. Indices are edited in place, while
 * vertices and commands stay as they are. The toolkit context that built the frame must be
 * current, since the atlas's texture and white pixel are read from it.
 */
#include "gui/hidden_fills.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/frame_damage.h"

namespace fw::gui {

namespace {

// Pixels, origin at the top left, ends excluded.
struct Area {
    float x0, y0, x1, y1;
    bool empty() const { return !(x0 < x1 && y0 < y1); }
};

// One plain rectangle fill: four corners in the toolkit's order and two
// triangles over them, of one opaque colour, at the font atlas's white
// pixel (so untextured).
struct Fill {
    // Points into the draw list's own index buffer, so it holds only while that buffer is not
    // resized.
    ImDrawIdx* indices;  // its six
    Area reach;          // every pixel it may touch
    Area cover;          // every pixel it surely fills
};

bool same(const ImVec2& a, const ImVec2& b) { return a.x == b.x && a.y == b.y; }

std::vector<Fill> find_fills(ImDrawData& data) {
    std::vector<Fill> fills;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 white = io.Fonts->TexUvWhitePixel;
    const ImTextureID atlas = io.Fonts->TexID;
    const ImVec2 scale = data.FramebufferScale, origin = data.DisplayPos;
    const auto pixels = [&](float x, float y) { return ImVec2((x - origin.x) * scale.x, (y - origin.y) * scale.y); };
    const auto within = [](const Area& a, const PixelRect& box) {
        return Area{std::max(a.x0, float(box.x0)), std::max(a.y0, float(box.y0)), std::min(a.x1, float(box.x1)),
                    std::min(a.y1, float(box.y1))};
    };
    for (int l = 0; l < data.CmdListsCount; ++l) {
        ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // Another texture could have transparent pixels, and a callback has no triangles to
            // look at.
            if (cmd.UserCallback != nullptr || cmd.TextureId != atlas) continue;
            const ImDrawVert* v = list.VtxBuffer.Data + cmd.VtxOffset;
            ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const PixelRect scissor = scissor_box(cmd.ClipRect, data);
            // Advances by one triangle, because a rectangle may follow any number of other
            // triangles in the same command.
            for (unsigned i = 0; i + 6 <= cmd.ElemCount; i += 3) {
                ImDrawIdx* q = idx + i;
                const ImDrawIdx a = q[0];
                // The toolkit's order for a rectangle, for example 8, 9, 10, 8, 10, 11. A fill
                // already collapsed to one index fails this test and is not taken up again.
                if (q[1] != a + 1 || q[2] != a + 2 || q[3] != a || q[4] != a + 2 || q[5] != a + 3) continue;
                const ImDrawVert* c = v + a;
                const bool rectangle = c[1].pos.y == c[0].pos.y && c[1].pos.x == c[2].pos.x &&
                                       c[3].pos.y == c[2].pos.y && c[3].pos.x == c[0].pos.x;
                // Full alpha is required of all four corners: a translucent fill hides nothing
                // beneath it.
                const bool plain = (c[0].col & IM_COL32_A_MASK) == IM_COL32_A_MASK && c[1].col == c[0].col &&
                                   c[2].col == c[0].col && c[3].col == c[0].col && same(c[0].uv, white) &&
                                   same(c[1].uv, white) && same(c[2].uv, white) && same(c[3].uv, white);
                if (!rectangle || !plain) continue;
                const ImVec2 p0 = pixels(std::min(c[0].pos.x, c[2].pos.x), std::min(c[0].pos.y, c[2].pos.y));
                const ImVec2 p1 = pixels(std::max(c[0].pos.x, c[2].pos.x), std::max(c[0].pos.y, c[2].pos.y));
                // A pixel is filled where its centre is inside.
                const Area reach = within({std::floor(p0.x), std::floor(p0.y), std::ceil(p1.x), std::ceil(p1.y)}, scissor);
                // Rounded inwards where `reach` is rounded outwards, so doubt about edge pixels
                // always keeps a fill. From x 10.3 to 20.6, `reach` is 10..21 and `cover` 11..20.
                const Area cover = within({std::ceil(p0.x), std::ceil(p0.y), std::floor(p1.x), std::floor(p1.y)}, scissor);
                fills.push_back({q, reach, cover});
                i += 3;  // past its second triangle
            }
        }
    }
    return fills;
}

// Whether the union of `covers` fills `area`: each cell between their edges
// (within the area) lies in one of them.
bool covered(const Area& area, const std::vector<Area>& covers) {
    // No cover's edge crosses a cell, so a cell's midpoint answers for all of it. For an area
    // 0..10 wide with covers 0..6 and 4..10, the distinct edges are 0, 4, 6, 10 and the midpoints
    // 2, 5 and 8, each inside a cover. An empty area would count as covered, so the caller rules
    // that out first.
    std::vector<float> xs{area.x0, area.x1}, ys{area.y0, area.y1};
    for (const Area& c : covers) {
        xs.insert(xs.end(), {std::clamp(c.x0, area.x0, area.x1), std::clamp(c.x1, area.x0, area.x1)});
        ys.insert(ys.end(), {std::clamp(c.y0, area.y0, area.y1), std::clamp(c.y1, area.y0, area.y1)});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (xs[i] == xs[i + 1]) continue;
        const float x = (xs[i] + xs[i + 1]) * 0.5f;
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            if (ys[j] == ys[j + 1]) continue;
            const float y = (ys[j] + ys[j + 1]) * 0.5f;
            const bool inside = std::any_of(covers.begin(), covers.end(), [x, y](const Area& c) {
                return c.x0 <= x && x < c.x1 && c.y0 <= y && y < c.y1;
            });
            if (!inside) return false;
        }
    }
    return true;
}

}  // namespace

int drop_hidden_fills(ImDrawData& data) {
    const std::vector<Fill> fills = find_fills(data);
    std::vector<Area> later;
    int dropped = 0;
    // Backwards, so that `later` holds only fills drawn after this one, which are the ones that
    // can hide it.
    for (size_t i = fills.size(); i-- > 0;) {
        const Fill& fill = fills[i];
        if (!fill.reach.empty() && !later.empty() && covered(fill.reach, later)) {
            // Six equal indices make two triangles without area, which fill nothing; the command's
            // offset and count remain valid.
            std::fill(fill.indices, fill.indices + 6, fill.indices[0]);
            ++dropped;
        }
        // Harmless for a dropped fill as well: its cover lies within areas already in the list.
        if (!fill.cover.empty()) later.push_back(fill.cover);
    }
    return dropped;
}

}  // namespace fw::gui
