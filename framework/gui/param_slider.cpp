#include "gui/param_slider.h"

#include <imgui.h>

#include <algorithm>

namespace fw::gui {

float slider_value_at(float bar_left, float bar_width, float pointer_x) {
    if (!(bar_width > 0.0f)) return 0.0f;
    return std::clamp((pointer_x - bar_left) / bar_width, 0.0f, 1.0f);
}

namespace {

ImU32 bar_colour() {
    if (ImGui::IsItemActive()) return ImGui::GetColorU32(ImGuiCol_FrameBgActive);
    if (ImGui::IsItemHovered()) return ImGui::GetColorU32(ImGuiCol_FrameBgHovered);
    return ImGui::GetColorU32(ImGuiCol_FrameBg);
}

void draw_bar(float normalized) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float rounding = ImGui::GetStyle().FrameRounding;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.AddRectFilled(min, max, bar_colour(), rounding);
    const float filled = std::clamp(normalized, 0.0f, 1.0f) * (max.x - min.x);
    if (filled > 0.0f)
        draw.AddRectFilled(min, {min.x + filled, max.y},
                           ImGui::GetColorU32(ImGui::IsItemActive() ? ImGuiCol_SliderGrabActive : ImGuiCol_SliderGrab),
                           rounding);
}

}  // namespace

bool param_slider(Param& param, ParamSetter& setter, float width) {
    ImGui::PushID(&param);
    ImGui::InvisibleButton("##param_slider", {width, ImGui::GetFrameHeight()});
    const ImGuiIO& io = ImGui::GetIO();
    const bool started = ImGui::IsItemActivated();
    if (started) setter.begin_edit(param);
    // The press sets the value under the pointer; after it, only movement does.
    const bool set = ImGui::IsItemActive() && (started || io.MouseDelta.x != 0.0f);
    if (set) setter.set_normalized(param, slider_value_at(ImGui::GetItemRectMin().x, width, io.MousePos.x));
    if (ImGui::IsItemDeactivated()) setter.end_edit(param);
    draw_bar(param.normalized());

    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(param.format_with_unit(param.plain()).c_str());
    ImGui::PopID();
    return set;
}

}  // namespace fw::gui
