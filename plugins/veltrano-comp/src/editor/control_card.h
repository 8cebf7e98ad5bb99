#pragma once
// The floating control card over the lower part of the graph and its three
// rows: the main knobs with the character selector, the sliders, and the
// switches with the split and stereo drop-downs.

#include <imgui.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "comp_params.h"
#include "plugin/param_setter.h"

namespace veltrano::editor {

// Top-left corner that puts a card of `card_size` with its bottom-centre 28
// points left of and 30 points above the bottom-centre of `display`, kept
// inside the display.
ImVec2 card_position(ImVec2 display, ImVec2 card_size);

// The card window; `draw_central` shows it last.
void show_control_card(CompParams& params, fw::ParamSetter& setter);

// Inside the card, top to bottom.
void show_card_rows(CompParams& params, fw::ParamSetter& setter);
void show_main_knob_row(CompParams& params, fw::ParamSetter& setter);
void show_character_selector(CompParams& params, fw::ParamSetter& setter);
void show_slider_row(CompParams& params, fw::ParamSetter& setter);
void show_switch_row(CompParams& params, fw::ParamSetter& setter);

// Texts of the drop-downs and the source switch; an index out of range reads
// as the first entry (internal for the source).
std::string_view style_text(uint32_t index);
std::string_view split_text(uint32_t index);
std::string_view stereo_mode_text(uint32_t index);
std::string_view source_switch_text(uint32_t index);

// Shared by the rows.
// A drop-down over `texts`, one complete gesture per chosen entry; an index
// without a text shows, and selects, the first entry.
void enum_drop_down(const char* id, float width, fw::EnumParam& param, std::span<const char* const> texts,
                    fw::ParamSetter& setter);
// A selectable label drawn selected while `on`; returns whether it was clicked.
bool switch_label(const char* text, bool on, const char* hover_text = nullptr);
float switch_width(const char* text);
// One complete gesture that turns a switch parameter over.
void toggle(fw::BoolParam& param, fw::ParamSetter& setter);

}  // namespace veltrano::editor
