#pragma once
// What the editor tests share: a bare window to host a widget, counting what a
// frame painted in one colour, and finding an item on screen by hovering.

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <optional>

#include "imgui_harness.h"

namespace veltrano::editor::testing {

using Body = std::function<void()>;

inline constexpr ImGuiWindowFlags kBareWindow = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                                ImGuiWindowFlags_NoSavedSettings |
                                                ImGuiWindowFlags_NoBringToFrontOnFocus |
                                                ImGuiWindowFlags_NoScrollWithMouse;

// A window without padding at `pos` of `size`, holding what `body` shows.
inline void in_bare_window(const char* name, ImVec2 pos, ImVec2 size, const Body& body) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::Begin(name, nullptr, kBareWindow);
    ImGui::PopStyleVar();
    body();
    ImGui::End();
}

// Vertices painted in `colour`, whatever their alpha (anti-aliased edges fade
// the same colour out).
inline int vertices_of_colour(const ImDrawData& data, ImU32 colour) {
    int count = 0;
    for (int l = 0; l < data.CmdListsCount; ++l)
        for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer)
            if ((v.col & ~IM_COL32_A_MASK) == (colour & ~IM_COL32_A_MASK)) ++count;
    return count;
}

// Moves the pointer from `from` to `to` in `step`-point steps, one frame each,
// and returns the middle of the stretch where the toolkit reported item `id`
// under the pointer.
inline std::optional<ImVec2> find_item(test_support::ImGuiHarness& ui, const Body& body, ImGuiID id, ImVec2 from,
                                       ImVec2 to, float step = 2.0f) {
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    const int steps = int(length / step);
    std::optional<int> first, last;
    for (int i = 0; i <= steps; ++i) {
        ui.move_mouse(ImLerp(from, to, steps ? float(i) / float(steps) : 0.0f));
        ui.frame(body);
        if (ImGui::GetCurrentContext()->HoveredId == id) {
            if (!first) first = i;
            last = i;
        } else if (first) {
            break;
        }
    }
    if (!first) return std::nullopt;
    return ImLerp(from, to, float(*first + *last) * 0.5f / float(steps));
}

inline ImGuiWindow* window_named(const char* name) { return ImGui::FindWindowByName(name); }

// A child window of `parent` whose identity was derived from `child_id`.
inline ImGuiWindow* child_of(ImGuiWindow* parent, const char* child_id) {
    if (!parent) return nullptr;
    const ImGuiID id = parent->GetID(child_id);
    for (ImGuiWindow* child : parent->DC.ChildWindows)
        if (child->ChildId == id) return child;
    return nullptr;
}

}  // namespace veltrano::editor::testing
