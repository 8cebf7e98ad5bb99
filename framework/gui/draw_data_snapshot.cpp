#include "gui/draw_data_snapshot.h"

#include <imgui.h>

#include <cstdint>
#include <cstring>

namespace fw::gui {

namespace {

// Walks one frame's draw data as a sequence of byte ranges, field by field
// (so padding never takes part), handing each to `visit`.
template <typename Visit>
void for_each_range(const ImDrawData& data, Visit&& visit) {
    const auto value = [&](const auto& v) { visit(&v, sizeof v); };
    value(data.DisplayPos);
    value(data.DisplaySize);
    value(data.FramebufferScale);
    value(data.CmdListsCount);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        value(list.VtxBuffer.Size);
        visit(list.VtxBuffer.Data, size_t(list.VtxBuffer.Size) * sizeof(ImDrawVert));
        value(list.IdxBuffer.Size);
        visit(list.IdxBuffer.Data, size_t(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        value(list.CmdBuffer.Size);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            value(cmd.ClipRect);
            value(cmd.TextureId);
            value(cmd.VtxOffset);
            value(cmd.IdxOffset);
            value(cmd.ElemCount);
            value(cmd.UserCallback);
            value(cmd.UserCallbackData);
        }
    }
}

}  // namespace

static_assert(sizeof(ImDrawVert) == sizeof(ImVec2) * 2 + sizeof(ImU32), "vertices have no padding");
static_assert(sizeof(ImVec4) == 4 * sizeof(float) && sizeof(ImVec2) == 2 * sizeof(float), "vectors have no padding");

// A still frame, the common case, is only compared; the bytes are copied
// only when they differ.
bool DrawDataSnapshot::take(const ImDrawData& data) {
    size_t offset = 0;
    bool same = taken_;
    for_each_range(data, [&](const void* bytes, size_t size) {
        same = same && offset + size <= last_.size() &&
               (size == 0 || std::memcmp(last_.data() + offset, bytes, size) == 0);
        offset += size;
    });
    if (same && offset == last_.size()) return false;
    last_.resize(offset);
    offset = 0;
    for_each_range(data, [&](const void* bytes, size_t size) {
        if (size != 0) std::memcpy(last_.data() + offset, bytes, size);
        offset += size;
    });
    taken_ = true;
    return true;
}

}  // namespace fw::gui
