// The card's first row: six knobs with the character selector in the middle.

#include <array>

#include "editor/control_card.h"
#include "editor/knob.h"
#include "editor/palette.h"

namespace veltrano::editor {
namespace {

constexpr ImU32 kDynamicsAccent = rgb(218, 178, 112);
constexpr ImU32 kMakeupAccent = kAccentAmber;
constexpr ImU32 kMixAccent = rgb(56, 189, 248);

constexpr auto kStyleTexts = each_character([](const Character& c) { return c.menu_text; });

constexpr float kSelectorTopSpace = 6.0f;
constexpr float kCaptionSize = 9.5f;
constexpr float kCaptionGap = 4.0f;
constexpr float kStyleDropDownWidth = 88.0f;
constexpr const char* kAllButtonsHover = "1176 British All-Buttons mode (20:1 smash + heavy FET saturation)";
constexpr const char* kHqHover = "Alias-free saturation at zero latency: the shapers run at four times the rate";

constexpr ImGuiWindowFlags kCellFlags =
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;

struct KnobCell {
    fw::FloatParam CompParams::*param;
    const char* name;
    float width, height;  // of the cell
    float knob_size;
    ImU32 accent;
};

// The threshold knob is the largest, the output-stage knobs the smallest.
constexpr std::array<KnobCell, 2> kLeadingCells{{
    {&CompParams::thresh, "THRESHOLD", 72, 82, 48, kDynamicsAccent},
    {&CompParams::ratio, "RATIO", 68, 78, 44, kDynamicsAccent},
}};
constexpr std::array<KnobCell, 4> kTrailingCells{{
    {&CompParams::atk, "ATTACK", 68, 78, 44, kDynamicsAccent},
    {&CompParams::rel, "RELEASE", 68, 78, 44, kDynamicsAccent},
    {&CompParams::makeup, "MAKEUP", 66, 76, 42, kMakeupAccent},
    {&CompParams::mix, "MIX", 66, 76, 42, kMixAccent},
}};
constexpr float kSelectorWidth = 104.0f;
constexpr float kSelectorHeight = 78.0f;
constexpr float kRowHeight = 82.0f;  // the tallest cell

constexpr float kDialSlot = 48.0f;  // the largest dial

// A child area of `size` in the row, at `top` (window coordinates).
bool begin_cell(const char* id, float width, float height, float top, bool first) {
    if (!first) ImGui::SameLine();
    ImGui::SetCursorPosY(top);
    return ImGui::BeginChild(id, {width, height}, false, kCellFlags);
}

// Knob cells start at the row's top and centre their dials in one slot, so
// that the row's value texts share one line and its names another.
void show_knob_cell(const KnobCell& cell, CompParams& params, fw::ParamSetter& setter, float row_top,
                    bool first) {
    if (begin_cell(cell.name, cell.width, cell.height, row_top, first))
        Knob{params.*cell.param, cell.knob_size, cell.accent, cell.name, kDialSlot}.show(setter);
    ImGui::EndChild();
}

// The switches under the drop-down, centred on one line: ALL-BTN where the
// character has it, then HQ.
void show_character_switches(CompParams& params, fw::ParamSetter& setter) {
    const bool all_buttons = character(params.style.index()).all_buttons != nullptr;
    const float all_buttons_width = switch_width("ALL-BTN") + ImGui::GetStyle().ItemSpacing.x;
    ImGui::Dummy({0.0f, kCaptionGap});
    centre_next_item(switch_width("HQ") + (all_buttons ? all_buttons_width : 0.0f));
    if (all_buttons) {
        if (switch_label("ALL-BTN", params.all_btn.on(), kAllButtonsHover)) toggle(params.all_btn, setter);
        ImGui::SameLine();
    }
    if (switch_label("HQ", params.hq.on(), kHqHover)) toggle(params.hq, setter);
}

}  // namespace

std::string_view style_text(uint32_t index) { return kStyleTexts[index < kStyleTexts.size() ? index : 0]; }

void show_character_selector(CompParams& params, fw::ParamSetter& setter) {
    ImGui::Dummy({0.0f, kSelectorTopSpace});
    text_item(fw::gui::FontFace::Light, kCaptionSize, kControlLabel, "STYLE", true);
    ImGui::Dummy({0.0f, kCaptionGap});
    centre_next_item(kStyleDropDownWidth);
    enum_drop_down("##style", kStyleDropDownWidth, params.style, kStyleTexts, setter);
    // Read again: a choice made just now shows its switches in this frame.
    show_character_switches(params, setter);
}

void show_main_knob_row(CompParams& params, fw::ParamSetter& setter) {
    const float row_top = ImGui::GetCursorPosY();
    bool first = true;
    for (const KnobCell& cell : kLeadingCells) {
        show_knob_cell(cell, params, setter, row_top, first);
        first = false;
    }
    if (begin_cell("##character", kSelectorWidth, kSelectorHeight, row_top + (kRowHeight - kSelectorHeight) * 0.5f,
                   false))
        show_character_selector(params, setter);
    ImGui::EndChild();
    for (const KnobCell& cell : kTrailingCells) show_knob_cell(cell, params, setter, row_top, false);
    ImGui::SetCursorPosY(row_top + kRowHeight + ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace veltrano::editor
