#pragma once
// A control's value text in a slot of fixed width, and the in-place text
// field that replaces it while a value is typed. The field opens on a click on
// the text, or when its control asks (Ctrl+click, keyboard activation); Enter
// applies the text through the parameter's own reading (the rules the hosts'
// text entry uses) as one gesture; Escape or a click elsewhere cancels, and
// text that does not read changes nothing.

#include <imgui.h>

#include <string_view>

#include "params/param.h"
#include "plugin/param_setter.h"

namespace fw::gui {

// Width of the widest value text `param` can show, in `font` at `size`
// points: measured once per toolkit context and kept under `id`, so that the
// slot, and everything laid out after it, never follows the value.
float widest_value_text(ImGuiID id, const Param& param, ImFont* font, float size);

// Asks the field under `id` to open the next time its value text is shown
// (in this frame when the text comes after the control, else in the next).
void request_value_entry(ImGuiID id);
// Whether the field under `id` is taking typed text.
bool value_entry_open(ImGuiID id);

struct ValueTextStyle {
    ImFont* font;
    float size;  // points
    ImU32 colour;
    float align_x = 0.5f;  // where the text sits in its slot: 0 left, 0.5 centred
};

// The value text of `param` in a slot of `slot_size` at the cursor,
// or the open field over it. The slot's identity is ImGui::GetID(`label`).
void value_text(const char* label, ImVec2 slot_size, Param& param, ParamSetter& setter, const ValueTextStyle& style);

// Applies typed `text` to `param` as one complete gesture when it reads as a
// value; false, and nothing sent, when it does not.
bool apply_typed_value(Param& param, ParamSetter& setter, std::string_view text);

}  // namespace fw::gui
