#include "gui/draw_data_snapshot.h"

#include <imgui.h>

#include <cstdint>
#include <cstring>

namespace fw::gui {

namespace {

template <typename T>
void append(std::vector<std::byte>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::byte*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

template <typename T>
void append_all(std::vector<std::byte>& out, const ImVector<T>& values) {
    append(out, values.Size);
    const auto* bytes = reinterpret_cast<const std::byte*>(values.Data);
    out.insert(out.end(), bytes, bytes + size_t(values.Size) * sizeof(T));
}

// Field by field, so padding never takes part.
void append_command(std::vector<std::byte>& out, const ImDrawCmd& cmd) {
    append(out, cmd.ClipRect.x);
    append(out, cmd.ClipRect.y);
    append(out, cmd.ClipRect.z);
    append(out, cmd.ClipRect.w);
    append(out, reinterpret_cast<uintptr_t>(cmd.TextureId));
    append(out, cmd.VtxOffset);
    append(out, cmd.IdxOffset);
    append(out, cmd.ElemCount);
    append(out, reinterpret_cast<uintptr_t>(cmd.UserCallback));
    append(out, reinterpret_cast<uintptr_t>(cmd.UserCallbackData));
}

}  // namespace

static_assert(sizeof(ImDrawVert) == sizeof(ImVec2) * 2 + sizeof(ImU32), "vertices have no padding");

bool DrawDataSnapshot::take(const ImDrawData& data) {
    next_.clear();
    append(next_, data.DisplayPos.x);
    append(next_, data.DisplayPos.y);
    append(next_, data.DisplaySize.x);
    append(next_, data.DisplaySize.y);
    append(next_, data.FramebufferScale.x);
    append(next_, data.FramebufferScale.y);
    append(next_, data.CmdListsCount);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        append_all(next_, list.VtxBuffer);
        append_all(next_, list.IdxBuffer);
        append(next_, list.CmdBuffer.Size);
        for (const ImDrawCmd& cmd : list.CmdBuffer) append_command(next_, cmd);
    }
    const bool changed = !taken_ || next_ != last_;
    last_.swap(next_);
    taken_ = true;
    return changed;
}

}  // namespace fw::gui
