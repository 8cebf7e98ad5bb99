#include "editor/theme.h"

#include <imgui_internal.h>

#include <array>

namespace veltrano::editor {
namespace {

ImVec4 colour(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

void set_widget_fills(ImGuiStyle& style) {
    ImVec4* c = style.Colors;
    const WidgetLook inactive = widget_look(WidgetState::Inactive);
    const WidgetLook hovered = widget_look(WidgetState::Hovered);
    const WidgetLook active = widget_look(WidgetState::Active);
    for (auto [idle, hover, press] : {std::array{ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive},
                                      std::array{ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive}}) {
        c[idle] = colour(inactive.weak_fill);
        c[hover] = colour(hovered.weak_fill);
        c[press] = colour(active.weak_fill);
    }
    // Selected selectables use the selection fill; hover and press their state fills.
    c[ImGuiCol_Header] = colour(kSelectionFill);
    c[ImGuiCol_HeaderHovered] = colour(hovered.weak_fill);
    c[ImGuiCol_HeaderActive] = colour(active.weak_fill);
    c[ImGuiCol_SliderGrab] = colour(kSelectionFill);
    c[ImGuiCol_SliderGrabActive] = colour(kSelectionStroke);
    c[ImGuiCol_CheckMark] = colour(inactive.text);
}

void set_text_and_strokes(ImGuiStyle& style) {
    ImVec4* c = style.Colors;
    const WidgetLook label = widget_look(WidgetState::NonInteractive);
    c[ImGuiCol_Text] = colour(label.text);
    c[ImGuiCol_Border] = colour(label.stroke);
    c[ImGuiCol_BorderShadow] = colour(0);
    for (ImGuiCol sep : {ImGuiCol_Separator, ImGuiCol_SeparatorHovered, ImGuiCol_SeparatorActive}) {
        c[sep] = colour(kSeparatorStroke);
    }
    c[ImGuiCol_TextSelectedBg] = colour(kSelectionFill);
    c[ImGuiCol_NavHighlight] = colour(kSelectionStroke);
    c[ImGuiCol_ResizeGrip] = colour(widget_look(WidgetState::Inactive).text);
    c[ImGuiCol_ResizeGripHovered] = colour(widget_look(WidgetState::Hovered).text);
    c[ImGuiCol_ResizeGripActive] = colour(widget_look(WidgetState::Active).text);
}

void set_fills(ImGuiStyle& style) {
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = colour(kWindowFill);
    c[ImGuiCol_PopupBg] = colour(kWindowFill);
    c[ImGuiCol_MenuBarBg] = colour(kWindowFill);
    c[ImGuiCol_ScrollbarBg] = colour(grey(10));  // extreme background: tracks
    // Child areas are layout only: panels paint their own frames.
    c[ImGuiCol_ChildBg] = colour(0);
}

void set_sizes(ImGuiStyle& style) {
    style.WindowRounding = kMenuRounding;
    style.WindowBorderSize = 1.0f;
    style.PopupRounding = kMenuRounding;
    style.PopupBorderSize = 1.0f;
    style.ChildRounding = 0.0f;
    style.ChildBorderSize = 0.0f;
    style.FrameRounding = widget_look(WidgetState::Inactive).rounding;
    style.FrameBorderSize = 0.0f;
    style.GrabRounding = style.FrameRounding;
    style.TabRounding = style.FrameRounding;
    style.WindowPadding = {6.0f, 6.0f};
    style.FramePadding = {4.0f, 1.0f};
    style.ItemSpacing = {8.0f, 3.0f};
    style.ItemInnerSpacing = {4.0f, 4.0f};
    style.IndentSpacing = 18.0f;
}

}  // namespace

void build_theme(ImGuiContext& context) {
    ImGuiStyle& style = context.Style;
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    set_fills(style);
    set_widget_fills(style);
    set_text_and_strokes(style);
    set_sizes(style);
}

}  // namespace veltrano::editor
