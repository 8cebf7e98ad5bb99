// The top bar: logo, A/B toggle and "Copy" on the left; preset menu and
// bypass indicator on the right, laid out from the right edge.

#include <algorithm>
#include <string>

#include "editor/ab_compare.h"
#include "editor/editor_state.h"
#include "editor/palette.h"
#include "editor/preset_menu.h"
#include "editor/panels.h"
#include "editor/presets.h"
#include "editor/widgets.h"
#include "editor/zoom.h"

namespace veltrano::editor {
namespace {

using fw::gui::FontFace;

constexpr float kLogoWordSize = 13.0f;
constexpr float kLogoSuffixSize = 17.0f;
constexpr float kLogoGap = 12.0f;
constexpr float kPresetGap = 8.0f;
constexpr float kPresetMenuWidth = 165.0f;
constexpr float kZoomMenuWidth = 58.0f;

// After "Copy", a note of where the settings went: shown this long, fading
// out over the last part.
constexpr double kCopyNoteSeconds = 1.5;
constexpr double kCopyNoteFadeSeconds = 0.5;
constexpr float kCopyNoteSize = 10.0f;

void draw_logo(CenteredRow& row) {
    row.next(text_height(FontFace::Light, kLogoWordSize));
    label("veltrano", FontFace::Light, kLogoWordSize, kLightLabel);
    row.next(text_height(FontFace::Bold, kLogoSuffixSize));
    label("COMP", FontFace::Bold, kLogoSuffixSize, kAccentAmber);
}

// The time of the last copy, kept by the toolkit under the button's identity.
ImGuiID copy_time_key() { return ImGui::GetID("copy_time"); }

void draw_copy_note(CenteredRow& row, bool b_active) {
    const double since = ImGui::GetTime() - double(ImGui::GetStateStorage()->GetFloat(copy_time_key(), -1e9f));
    if (!(since >= 0.0 && since < kCopyNoteSeconds)) return;
    const float fade = float(std::min(1.0, (kCopyNoteSeconds - since) / kCopyNoteFadeSeconds));
    const ImU32 colour = (kAccentAmber & ~IM_COL32_A_MASK) | (ImU32(fade * 255.0f + 0.5f) << IM_COL32_A_SHIFT);
    row.next(text_height(FontFace::Light, kCopyNoteSize));
    label(b_active ? "Copied to A" : "Copied to B", FontFace::Light, kCopyNoteSize, colour);
}

void draw_ab_controls(CenteredRow& row, EditorState& state, CompParams& params, fw::ParamSetter& setter) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    row.next(widget_height(), spacing + kLogoGap);
    if (themed_button((std::string(ab_label(state.b_active)) + "###ab").c_str())) toggle_ab(state, params, setter);
    row.next(widget_height());
    if (themed_button("Copy")) {
        copy_ab(state, params);
        ImGui::GetStateStorage()->SetFloat(copy_time_key(), float(ImGui::GetTime()));
    }
    draw_copy_note(row, state.b_active);
}

// Placed right to left from the content's right edge: the indicator in a
// slot as wide as its longer text, so that switching it moves nothing, the
// gap, the preset menu, then the zoom menu. Drawn left to right, in reading
// order.
void draw_right_group(CenteredRow& row, EditorState& state, CompParams& params, fw::ParamSetter& setter) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float slot = std::max(widget_width("Active"), widget_width("BYPASSED"));
    const float indicator_x = ImGui::GetWindowContentRegionMax().x - slot;
    const float preset_x = indicator_x - spacing - kPresetGap - preset_selector_width(kPresetMenuWidth);
    row.next_at(preset_x - spacing - kZoomMenuWidth, widget_height());
    zoom_menu(params.editor_state, kZoomMenuWidth);
    row.next_at(preset_x, widget_height());
    draw_preset_selector(row, state, params, setter, kPresetMenuWidth);
    const bool bypassed = params.bypass.on();
    row.next_at(indicator_x, widget_height());
    // One identity for both texts, so that the keyboard focus stays on it.
    if (themed_selectable(bypassed ? "BYPASSED###bypass" : "Active###bypass", bypassed, slot))
        setter.set_once(params.bypass, bypassed ? 0.0f : 1.0f);
}

}  // namespace

void draw_header(EditorState& state, CompParams& params, fw::ParamSetter& setter) {
    CenteredRow row;
    draw_logo(row);
    draw_ab_controls(row, state, params, setter);
    draw_right_group(row, state, params, setter);
}

}  // namespace veltrano::editor
