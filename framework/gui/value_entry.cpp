#define IMGUI_DEFINE_MATH_OPERATORS
#include "gui/value_entry.h"

#include <imgui_internal.h>

#include <algorithm>

#include "params/text.h"

namespace fw::gui {
namespace {

// Steps across the normalized range when looking for the widest text; with
// the ends and the default they meet every width a display shows.
constexpr int kWidthSamples = 256;
constexpr int kEntryCapacity = 64;
constexpr int kNoRequest = -1000;

// Storage keys derived from the slot's identity.
ImGuiID width_key(ImGuiID id) { return ImHashStr("value_width", 0, id); }
ImGuiID request_key(ImGuiID id) { return ImHashStr("entry_requested", 0, id); }

float text_width(ImFont* font, float size, const std::string& text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size()).x;
}

float measure_widest(const Param& param, ImFont* font, float size) {
    float widest = text_width(font, size, param.format_with_unit(param.default_plain()));
    for (int k = 0; k <= kWidthSamples; ++k) {
        const float plain = param.to_plain(float(k) / kWidthSamples);
        widest = std::max(widest, text_width(font, size, param.format_with_unit(plain)));
    }
    return std::ceil(widest);
}

// The toolkit opens its text field on a click over it or on the keyboard's
// input request; a field asked for by its control gets the latter, as the
// toolkit's own sliders do for Ctrl+click.
// The field's identity is its label's, as the toolkit derives it.
bool show_field(const char* label, ImGuiID id, const ImRect& slot, Param& param, const ValueTextStyle& style,
                char (&text)[kEntryCapacity]) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool opening = !ImGui::TempInputIsActive(id);
    const ImGuiID saved_input_request = g.NavActivateInputId;
    if (opening) g.NavActivateInputId = id;
    copy_utf8(param.format_with_unit(param.plain()), text);
    ImGui::PushFont(style.font);
    const ImGuiStyle& s = ImGui::GetStyle();
    // The field keeps the slot's width and grows by its padding around the text.
    const ImRect field(slot.Min - ImVec2(0.0f, s.FramePadding.y), slot.Max + ImVec2(0.0f, s.FramePadding.y));
    const bool entered = ImGui::TempInputText(field, id, label, text, kEntryCapacity,
                                              ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    ImGui::PopFont();
    g.NavActivateInputId = saved_input_request;
    return entered;
}

void paint_text(const ImRect& slot, const std::string& text, const ValueTextStyle& style) {
    const ImVec2 extent = style.font->CalcTextSizeA(style.size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
    const ImVec2 at(std::round(slot.Min.x + (slot.GetWidth() - extent.x) * style.align_x),
                    slot.GetCenter().y - extent.y * 0.5f);
    ImGui::GetWindowDrawList()->AddText(style.font, style.size, at, style.colour, text.c_str(), text.c_str() + text.size());
}

}  // namespace

float widest_value_text(ImGuiID id, const Param& param, ImFont* font, float size) {
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    float widest = storage.GetFloat(width_key(id), -1.0f);
    if (widest < 0.0f) {
        widest = measure_widest(param, font, size);
        storage.SetFloat(width_key(id), widest);
    }
    return widest;
}

// A request holds for the frame it was made in and the next, so that one left
// behind by a control that went away opens nothing later.
void request_value_entry(ImGuiID id) { ImGui::GetStateStorage()->SetInt(request_key(id), ImGui::GetFrameCount()); }

bool value_entry_open(ImGuiID id) { return ImGui::TempInputIsActive(id); }

void value_text(const char* label, ImVec2 slot_size, Param& param, ParamSetter& setter, const ValueTextStyle& style) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiID id = window->GetID(label);
    const ImRect slot(window->DC.CursorPos, window->DC.CursorPos + slot_size);
    ImGui::ItemSize(slot_size);
    // Keyboard focus goes to the control, which opens the field itself.
    if (!ImGui::ItemAdd(slot, id, nullptr, ImGuiItemFlags_NoNav)) return;

    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const int requested_in = storage.GetInt(request_key(id), kNoRequest);
    bool open = value_entry_open(id) || (requested_in != kNoRequest && ImGui::GetFrameCount() - requested_in <= 1);
    storage.SetInt(request_key(id), kNoRequest);
    if (!open) {
        bool hovered = false, held = false;
        open = ImGui::ButtonBehavior(slot, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    }
    if (!open) {
        paint_text(slot, param.format_with_unit(param.plain()), style);
        return;
    }
    char text[kEntryCapacity];
    if (show_field(label, id, slot, param, style, text)) apply_typed_value(param, setter, text);
}

bool apply_typed_value(Param& param, ParamSetter& setter, std::string_view text) {
    const std::optional<float> plain = param.parse(text);
    if (!plain) return false;
    setter.set_once(param, param.to_normalized(*plain));
    return true;
}

}  // namespace fw::gui
