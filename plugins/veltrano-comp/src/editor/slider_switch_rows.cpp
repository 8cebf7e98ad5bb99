// The card's second and third rows: five captioned sliders, then the switches
// and the split and stereo drop-downs.

#include <imgui_internal.h>

#include <array>

#include "editor/control_card.h"
#include "editor/keyboard.h"
#include "editor/knob.h"
#include "editor/palette.h"
#include "editor/widgets.h"
#include "gui/param_slider.h"

namespace veltrano::editor {
namespace {

constexpr float kCaptionSize = 9.0f;
constexpr float kSliderWidth = 56.0f;

struct SliderEntry {
    const char* caption;
    fw::FloatParam CompParams::*param;
};
constexpr std::array<SliderEntry, 5> kSliders{{
    {"KNEE", &CompParams::knee},
    {"RANGE", &CompParams::range},
    {"HOLD", &CompParams::hold},
    {"HPF", &CompParams::sc_hpf},
    {"LPF", &CompParams::sc_lpf},
}};

constexpr std::array<const char*, 3> kSplitTexts{"Full", "Transient", "Sustain"};
constexpr std::array<const char*, 4> kStereoTexts{"Stereo", "Dual Mono", "Mid Only", "Side Only"};
// One identity for both texts, so that the keyboard focus stays on the switch.
constexpr std::array<const char*, 2> kSourceTexts{"SC: INT###sc_src", "SC: EXT###sc_src"};
constexpr uint32_t kExternalSource = 1;
constexpr float kSplitWidth = 74.0f;
constexpr float kStereoWidth = 78.0f;
constexpr const char* kMatchHover = "RMS Loudness-Matched output for honest A/B & bypass comparison";
constexpr const char* kListenHover = "Audition filtered sidechain signal";

// A caption centred on the height of the slider beside it.
void slider_caption(const char* caption, float row_top) {
    // A single line of text is as tall as its size.
    ImGui::SetCursorPosY(row_top + (fw::gui::slider_height() - kCaptionSize) * 0.5f);
    text_item(fw::gui::FontFace::Light, kCaptionSize, kControlLabel, caption, false);
}

void show_switch(const char* text, fw::BoolParam& param, fw::ParamSetter& setter, const char* hover = nullptr) {
    ImGui::SameLine();
    if (switch_label(text, param.on(), hover)) toggle(param, setter);
}

void show_source_switch(fw::EnumParam& sc_src, fw::ParamSetter& setter) {
    ImGui::SameLine();
    const bool external = sc_src.index() == kExternalSource;
    if (switch_label(kSourceTexts[external ? 1 : 0], external))
        setter.set_once(sc_src, sc_src.to_normalized(external ? 0.0f : float(kExternalSource)));
}

}  // namespace

std::string_view split_text(uint32_t index) { return kSplitTexts[index < kSplitTexts.size() ? index : 0]; }
std::string_view stereo_mode_text(uint32_t index) { return kStereoTexts[index < kStereoTexts.size() ? index : 0]; }
std::string_view source_switch_text(uint32_t index) {
    const std::string_view text = kSourceTexts[index == kExternalSource ? 1 : 0];
    return text.substr(0, text.find("###"));
}

void show_slider_row(CompParams& params, fw::ParamSetter& setter) {
    const float row_top = ImGui::GetCursorPosY();
    bool first = true;
    for (const SliderEntry& entry : kSliders) {
        if (!first) ImGui::SameLine();
        first = false;
        slider_caption(entry.caption, row_top);
        ImGui::SameLine();
        ImGui::SetCursorPosY(row_top);
        fw::FloatParam& param = params.*entry.param;
        fw::gui::param_slider(param, setter, kSliderWidth);
        focusable_value(fw::gui::param_slider_id(param), param);
    }
    ImGui::SetCursorPosY(row_top + fw::gui::slider_height() + ImGui::GetStyle().ItemSpacing.y);
}

void show_switch_row(CompParams& params, fw::ParamSetter& setter) {
    ImGui::AlignTextToFramePadding();
    if (switch_label("AUTO REL", params.auto_rel.on())) toggle(params.auto_rel, setter);
    show_switch("AUTO GAIN", params.auto_makeup, setter);
    show_switch("MATCH", params.loud_match, setter, kMatchHover);
    ImGui::SameLine();
    separator_vertical(widget_height());
    show_source_switch(params.sc_src, setter);
    show_switch("LISTEN", params.sc_listen, setter, kListenHover);
    ImGui::SameLine();
    enum_drop_down("##split", kSplitWidth, params.split, kSplitTexts, setter);
    ImGui::SameLine();
    enum_drop_down("##stereo_mode", kStereoWidth, params.stereo_mode, kStereoTexts, setter);
}

}  // namespace veltrano::editor
