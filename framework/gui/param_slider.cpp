#define IMGUI_DEFINE_MATH_OPERATORS
#include "gui/param_slider.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "gui/value_entry.h"

namespace fw::gui {

float slider_value_at(float bar_left, float bar_width, float pointer_x) {
    if (!(bar_width > 0.0f)) return 0.0f;
    return std::clamp((pointer_x - bar_left) / bar_width, 0.0f, 1.0f);
}

float slider_height() { return std::max(ImGui::GetFrameHeight(), kMinSliderHeight); }

namespace {

constexpr float kWheelDeadZone = 0.01f;  // notches
constexpr const char* kBarLabel = "##param_slider";

ImU32 bar_colour(bool hovered, bool active) {
    if (active) return ImGui::GetColorU32(ImGuiCol_FrameBgActive);
    if (hovered) return ImGui::GetColorU32(ImGuiCol_FrameBgHovered);
    return ImGui::GetColorU32(ImGuiCol_FrameBg);
}

void draw_bar(const ImRect& bar, float normalized, bool hovered, bool active) {
    const float rounding = ImGui::GetStyle().FrameRounding;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.AddRectFilled(bar.Min, bar.Max, bar_colour(hovered, active), rounding);
    const float filled = std::clamp(normalized, 0.0f, 1.0f) * bar.GetWidth();
    if (filled > 0.0f)
        draw.AddRectFilled(bar.Min, {bar.Min.x + filled, bar.Max.y},
                           ImGui::GetColorU32(active ? ImGuiCol_SliderGrabActive : ImGuiCol_SliderGrab), rounding);
}

// Whether this bar's press has opened its gesture, kept by the toolkit under
// the bar's identity: a press that became a typed entry or a reset has none.
bool gesture_open(ImGuiID bar) { return ImGui::GetStateStorage()->GetBool(bar, false); }
void set_gesture_open(ImGuiID bar, bool open) { ImGui::GetStateStorage()->SetBool(bar, open); }

struct Press {
    bool started, held, ended;
};

// A click's jump waits until the double-click time has passed without a
// second press, which resets instead: either is one gesture. Kept by the
// toolkit under the bar's identity: when (a time below 0: none) and where to.
struct PendingJump {
    explicit PendingJump(ImGuiID bar) : when_(ImHashStr("jump_at", 0, bar)), to_(ImHashStr("jump_to", 0, bar)) {}
    bool waiting() const { return storage().GetFloat(when_, -1.0f) >= 0.0f; }
    bool due() const {
        return waiting() && ImGui::GetTime() - storage().GetFloat(when_) >= ImGui::GetIO().MouseDoubleClickTime;
    }
    void wait(float to) {
        storage().SetFloat(when_, float(ImGui::GetTime()));
        storage().SetFloat(to_, to);
    }
    void drop() { storage().SetFloat(when_, -1.0f); }
    // Sends the jump now, if one waits.
    bool take(Param& param, ParamSetter& setter) {
        if (!waiting()) return false;
        drop();
        setter.set_once(param, storage().GetFloat(to_));
        return true;
    }

private:
    static ImGuiStorage& storage() { return *ImGui::GetStateStorage(); }
    ImGuiID when_, to_;
};

// Whether this press was a double-click's second, which the reset spent,
// and whether it began with Shift held.
ImGuiID spent_key(ImGuiID bar) { return ImHashStr("spent", 0, bar); }
ImGuiID fine_key(ImGuiID bar) { return ImHashStr("fine", 0, bar); }

// A press with Shift held moves the value finely from where it is with its
// first movement; any other waits: moving past the drag threshold drags from
// the pointer, releasing unmoved over the bar is a click. Later frames follow
// the pointer, absolutely or, with Shift, finely.
bool handle_drag(Param& param, ParamSetter& setter, const ImRect& bar, const Press& press) {
    const ImGuiID id = ImGui::GetItemID();
    const ImGuiIO& io = ImGui::GetIO();
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    PendingJump jump(id);
    bool set = (press.started || jump.due()) && jump.take(param, setter);
    const bool was_open = gesture_open(id);
    const float pointer_value = slider_value_at(bar.Min.x, bar.GetWidth(), io.MousePos.x);
    if (press.started) {
        storage.SetBool(spent_key(id), false);
        storage.SetBool(fine_key(id), io.KeyShift);
    }
    const bool fine = storage.GetBool(fine_key(id));
    const bool moving = io.MouseDelta.x != 0.0f;
    const bool drag_starts = press.held && !was_open && !storage.GetBool(spent_key(id)) &&
                             (fine ? moving : ImGui::IsMouseDragging(ImGuiMouseButton_Left));
    if (drag_starts) {
        setter.begin_edit(param);
        set_gesture_open(id, true);
    }
    if (drag_starts && !fine) {
        setter.set_normalized(param, pointer_value);
        set = true;
    } else if (press.held && gesture_open(id) && moving) {
        const double to = io.KeyShift ? std::clamp(param.normalized() + io.MouseDelta.x / bar.GetWidth() * kSliderFineFactor, 0.0, 1.0)
                                      : slider_value_at(bar.Min.x, bar.GetWidth(), io.MousePos.x);
        setter.set_normalized(param, to);
        set = true;
    }
    if (!press.held && gesture_open(id)) {
        setter.end_edit(param);
        set_gesture_open(id, false);
    } else if (press.ended && !was_open && !storage.GetBool(spent_key(id)) && !fine && bar.Contains(io.MousePos)) {
        jump.wait(pointer_value);
    }
    return set;
}

bool handle_wheel(Param& param, ParamSetter& setter, bool hovered) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!hovered || !(std::fabs(io.MouseWheel) > kWheelDeadZone)) return false;
    const float step = io.MouseWheel * kSliderWheelStep * (io.KeyShift ? kSliderWheelFineFactor : 1.0f);
    setter.set_once(param, std::clamp(param.normalized() + step, 0.0, 1.0));
    return true;
}

}  // namespace

ImGuiID param_slider_id(const Param& param) {
    ImGui::PushID(&param);
    const ImGuiID id = ImGui::GetID(kBarLabel);
    ImGui::PopID();
    return id;
}

bool param_slider(Param& param, ParamSetter& setter, float width) {
    ImGui::PushID(&param);
    constexpr const char* kValueLabel = "##value";
    const ImGuiID entry = ImGui::GetID(kValueLabel);
    const float height = slider_height();
    ImGui::InvisibleButton(kBarLabel, {width, height});
    const ImRect bar(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const ImGuiID id = ImGui::GetItemID();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsItemHovered();
    Press press{ImGui::IsItemActivated(), ImGui::IsItemActive(), ImGui::IsItemDeactivated()};
    const bool keyboard = g.NavActivateId == id || g.NavActivateInputId == id;
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);

    bool set = false;
    if (keyboard || (press.started && io.KeyCtrl)) {
        request_value_entry(entry);
        press = {};
        ImGui::ClearActiveID();
    } else if (press.started && io.MouseDoubleClicked[ImGuiMouseButton_Left]) {
        // The second press of a double-click resets in place of the first
        // one's jump, and stays put until released.
        PendingJump(id).drop();
        setter.set_once(param, param.default_normalized());
        ImGui::GetStateStorage()->SetBool(spent_key(id), true);
        set = true;
        press.started = false;
    }
    set |= handle_drag(param, setter, bar, press);
    set |= handle_wheel(param, setter, hovered);
    draw_bar(bar, param.normalized(), hovered, press.held && gesture_open(id));
    ImGui::RenderNavHighlight(bar, id);

    ImGui::SameLine();
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const float slot = widest_value_text(entry, param, font, size);
    value_text(kValueLabel, {slot, height}, param, setter, {font, size, ImGui::GetColorU32(ImGuiCol_Text), 0.0f});
    ImGui::PopID();
    return set;
}

}  // namespace fw::gui
