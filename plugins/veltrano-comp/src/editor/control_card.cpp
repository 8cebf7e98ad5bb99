#include "editor/control_card.h"

#include "editor/widgets.h"

#include <imgui_internal.h>

#include <algorithm>

#include "editor/palette.h"

namespace veltrano::editor {
namespace {

constexpr const char* kCardName = "##control_card";
constexpr float kCardLeftOfCentre = 28.0f;  // centres the card on the graph beside the meter strip
constexpr float kCardAboveBottom = 30.0f;   // 6 points above the footer
constexpr float kCardPaddingX = 14.0f;
constexpr float kCardPaddingY = 10.0f;
constexpr float kCardRounding = 8.0f;
constexpr float kCardOutlineWidth = 1.0f;

constexpr float kSpaceBelowKnobs = 6.0f;
constexpr float kSpaceBelowSeparator = 4.0f;
constexpr float kSpaceBelowSliders = 3.0f;
constexpr float kSwitchPaddingX = 4.0f;  // each side of a switch's text

constexpr ImGuiWindowFlags kCardFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

void vertical_space(float points) { ImGui::Dummy({0.0f, points}); }

// Where the card's bottom-centre goes, so that the toolkit places the card by
// its current size; the size of the last frame keeps it inside the display.
ImVec2 card_anchor(const ImGuiViewport& view) {
    const ImGuiWindow* last = ImGui::FindWindowByName(kCardName);
    const ImVec2 size = last ? last->Size : ImVec2{0.0f, 0.0f};
    const ImVec2 top_left = card_position(view.Size, size);
    return {view.Pos.x + top_left.x + size.x * 0.5f, view.Pos.y + top_left.y + size.y};
}

}  // namespace

ImVec2 card_position(ImVec2 display, ImVec2 card_size) {
    const float left = display.x * 0.5f - kCardLeftOfCentre - card_size.x * 0.5f;
    const float top = display.y - kCardAboveBottom - card_size.y;
    return {std::clamp(left, 0.0f, std::max(display.x - card_size.x, 0.0f)),
            std::clamp(top, 0.0f, std::max(display.y - card_size.y, 0.0f))};
}

void show_control_card(CompParams& params, fw::ParamSetter& setter) {
    ImGui::SetNextWindowPos(card_anchor(*ImGui::GetMainViewport()), ImGuiCond_Always, {0.5f, 1.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kCardPaddingX, kCardPaddingY});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, kCardRounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, kCardOutlineWidth);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kCardFill);
    ImGui::PushStyleColor(ImGuiCol_Border, kCardOutline);
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
    const bool visible = ImGui::Begin(kCardName, nullptr, kCardFlags);
    // The frame is drawn by now; the rows keep the theme's own style.
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
    if (visible) show_card_rows(params, setter);
    ImGui::End();
}

void show_card_rows(CompParams& params, fw::ParamSetter& setter) {
    show_main_knob_row(params, setter);
    vertical_space(kSpaceBelowKnobs);
    separator_horizontal();
    vertical_space(kSpaceBelowSeparator);
    show_slider_row(params, setter);
    vertical_space(kSpaceBelowSliders);
    show_switch_row(params, setter);
}

void enum_drop_down(const char* id, float width, fw::EnumParam& param, std::span<const char* const> texts,
                    fw::ParamSetter& setter) {
    const uint32_t index = param.index();
    const uint32_t shown = index < texts.size() ? index : 0;
    if (!begin_themed_combo(id, texts[shown], width)) return;
    for (uint32_t k = 0; k < texts.size(); ++k)
        if (themed_selectable(texts[k], k == shown, -1.0f)) setter.set_once(param, param.to_normalized(float(k)));
    end_themed_combo();
}

float switch_width(const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x + 2.0f * kSwitchPaddingX; }

bool switch_label(const char* text, bool on, const char* hover_text) {
    const bool clicked = themed_selectable(text, on, switch_width(text));
    if (hover_text) themed_tooltip(hover_text);
    return clicked;
}

void toggle(fw::BoolParam& param, fw::ParamSetter& setter) { setter.set_once(param, param.on() ? 0.0f : 1.0f); }

}  // namespace veltrano::editor
