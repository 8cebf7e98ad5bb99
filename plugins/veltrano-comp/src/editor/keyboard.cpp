#include "editor/keyboard.h"

#include <algorithm>
#include <cmath>

namespace veltrano::editor {
namespace {

// The focus of the frame being drawn; controls drawn outside one (tests of a
// single widget) announce themselves to nobody.
thread_local KeyboardFocus* g_focus = nullptr;

constexpr double kFineStep = 0.1;  // of a display step, with Shift
constexpr float kKiloHertz = 1000.0f;

bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

// The keys belong to an open text field, an open list or a drag while there is one.
bool keys_taken_elsewhere() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return ImGui::GetIO().WantTextInput || g.ActiveId != 0 || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
}

// The arrows pressed in this frame: up or right raise a value, down or left
// lower it (+1, -1, 0 for none).
int value_direction() {
    if (pressed(ImGuiKey_RightArrow) || pressed(ImGuiKey_UpArrow)) return 1;
    if (pressed(ImGuiKey_LeftArrow) || pressed(ImGuiKey_DownArrow)) return -1;
    return 0;
}

// Right or down move the focus on in reading order, left or up back.
int focus_direction() {
    if (pressed(ImGuiKey_RightArrow) || pressed(ImGuiKey_DownArrow)) return 1;
    if (pressed(ImGuiKey_LeftArrow) || pressed(ImGuiKey_UpArrow)) return -1;
    return 0;
}

bool default_key_pressed() { return pressed(ImGuiKey_Home) || pressed(ImGuiKey_End) || pressed(ImGuiKey_Delete); }

bool inside_popup() { return (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup) != 0; }

}  // namespace

double display_step(const fw::FloatParam& param, float plain) {
    const fw::FloatSpec& spec = param.spec();
    const double digit = std::pow(10.0, -spec.decimals);
    switch (spec.text) {
        case fw::TextStyle::Percent: return digit / 100.0;
        case fw::TextStyle::HertzKilo:
            return plain < kKiloHertz ? digit : std::pow(10.0, -std::max(spec.decimals, 1)) * kKiloHertz;
        case fw::TextStyle::Rounded: break;
    }
    return digit;
}

double nudged(const fw::FloatParam& param, double steps) {
    const float plain = param.plain();
    // Down from 1.0 kHz the step is that of the hertz below it.
    const double step = display_step(param, steps < 0.0 ? std::nextafter(plain, -INFINITY) : plain) * std::fabs(steps);
    const double moved = std::round((double(plain) + std::copysign(step, steps)) / step) * step;
    return param.to_normalized(moved);
}

void focusable(ImGuiID id) {
    if (g_focus != nullptr && id != 0 && !inside_popup()) g_focus->add({id, ImGui::GetCurrentWindow(), nullptr});
}

void focusable_value(ImGuiID id, fw::FloatParam& param) {
    if (g_focus != nullptr && id != 0 && !inside_popup()) g_focus->add({id, ImGui::GetCurrentWindow(), &param});
}

void KeyboardFocus::begin_frame(fw::ParamSetter& setter) {
    g_focus = this;
    drawing_.clear();
    follow_pointer();
    if (keys_taken_elsewhere() || shown_.empty()) return;
    if (pressed(ImGuiKey_Tab)) {
        move_focus(ImGui::GetIO().KeyShift ? -1 : 1);
        return;
    }
    const int index = focused_index();
    fw::FloatParam* value = index >= 0 ? shown_[size_t(index)].value : nullptr;
    if (value == nullptr) {
        if (const int direction = focus_direction(); direction != 0) move_focus(direction);
        return;
    }
    const int direction = value_direction();
    // A value control nudged from the keyboard shows where the focus is.
    if (direction != 0) {
        setter.set_once(*value, nudged(*value, direction * (ImGui::GetIO().KeyShift ? kFineStep : 1.0)));
        focus(shown_[size_t(index)]);
    } else if (default_key_pressed()) {
        setter.set_once(*value, value->default_normalized());
        focus(shown_[size_t(index)]);
    }
}

void KeyboardFocus::end_frame() {
    shown_.swap(drawing_);
    drawing_.clear();
    g_focus = nullptr;
}

void KeyboardFocus::reset() {
    focused_ = 0;
    shown_.clear();
    drawing_.clear();
}

// A control pressed with the pointer is where the keys go on from.
void KeyboardFocus::follow_pointer() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.ActiveId != 0 && g.ActiveIdSource == ImGuiInputSource_Mouse) focused_ = g.ActiveId;
}

int KeyboardFocus::focused_index() const {
    const auto found = std::find_if(shown_.begin(), shown_.end(), [this](const Control& c) { return c.id == focused_; });
    return found == shown_.end() ? -1 : int(found - shown_.begin());
}

// From the focused control to the next or previous one, round the ends; into
// the first or the last where none has the focus.
void KeyboardFocus::move_focus(int direction) {
    const int count = int(shown_.size());
    const int index = focused_index();
    const int next = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
    focus(shown_[size_t(next)]);
}

void KeyboardFocus::focus(const Control& control) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    focused_ = control.id;
    ImGui::SetFocusID(control.id, control.window);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

}  // namespace veltrano::editor
