#include "editor/knob.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "editor/keyboard.h"
#include "editor/palette.h"
#include "gui/value_entry.h"

namespace veltrano::editor {
namespace {

constexpr float kValueTextSize = 10.0f;
constexpr ImU32 kValueTextColour = rgb(210, 216, 228);
constexpr float kNameTextSize = 9.5f;

constexpr float kDialRadiusOfSize = 0.42f;
constexpr float kCapRadiusOfDial = 0.78f;
constexpr float kTrackGap = 3.0f;  // points between the dial's edge and the track
constexpr float kPointerInner = 0.25f;
constexpr float kPointerOuter = 0.78f;

constexpr ImU32 kDialFill = rgb(50, 54, 62);
constexpr ImU32 kDialOutline = rgb(24, 27, 34);
constexpr ImU32 kCapFill = rgb(35, 38, 46);
constexpr ImU32 kTrackColour = rgb(56, 62, 72);
constexpr ImU32 kPointerColour = rgb(242, 246, 252);
constexpr float kDialOutlineWidth = 1.5f;
constexpr float kTrackWidth = 2.0f;
constexpr float kArcWidth = 2.3f;
constexpr float kPointerWidth = 2.0f;

// Hover feedback: a thin ring just outside the track, brighter while dragged.
constexpr float kHaloGap = 6.0f;  // points outside the dial's edge
constexpr float kHaloWidth = 1.0f;
constexpr ImU32 kHaloHovered = rgb(150, 150, 150, 110);
constexpr ImU32 kHaloActive = rgb(255, 255, 255, 150);

constexpr const char* kValueLabel = "##value";

// A notch of the wheel scrolls this many points.
constexpr float kWheelPointsPerNotch = 50.0f;

ImVec2 on_circle(ImVec2 centre, float radius, float angle) {
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

void draw_halo(ImDrawList& draw, ImVec2 centre, float size, bool hovered, bool active) {
    if (hovered || active)
        draw.AddCircle(centre, kDialRadiusOfSize * size + kHaloGap, active ? kHaloActive : kHaloHovered, 0, kHaloWidth);
}

void draw_dial(ImDrawList& draw, ImVec2 centre, float size, float normalized, ImU32 accent) {
    const float r = kDialRadiusOfSize * size;
    draw.AddCircleFilled(centre, r, kDialFill);
    draw.AddCircle(centre, r, kDialOutline, 0, kDialOutlineWidth);
    draw.AddCircleFilled(centre, kCapRadiusOfDial * r, kCapFill);

    std::array<ImVec2, kKnobTrackSegments + 1> track;
    for (int k = 0; k <= kKnobTrackSegments; ++k)
        track[k] = on_circle(centre, r + kTrackGap, knob_angle(float(k) / kKnobTrackSegments));
    draw.AddPolyline(track.data(), int(track.size()), kTrackColour, ImDrawFlags_None, kTrackWidth);
    if ((accent & IM_COL32_A_MASK) != 0)
        draw.AddPolyline(track.data(), value_arc_segments(normalized) + 1, accent, ImDrawFlags_None, kArcWidth);

    const float angle = knob_angle(normalized);
    draw.AddLine(on_circle(centre, kPointerInner * r, angle), on_circle(centre, kPointerOuter * r, angle),
                 kPointerColour, kPointerWidth);
}

// Whether this dial's drag has opened its gesture, kept by the toolkit under
// the dial's identity.
bool gesture_open(ImGuiID dial) { return ImGui::GetStateStorage()->GetBool(dial, false); }
void set_gesture_open(ImGuiID dial, bool open) { ImGui::GetStateStorage()->SetBool(dial, open); }

void handle_double_click(fw::FloatParam& param, fw::ParamSetter& setter) {
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        setter.set_once(param, param.default_normalized());
}

// A drag opens its gesture with its first movement, so that a click without
// movement, and each press of a double-click, sends nothing.
void handle_drag(fw::FloatParam& param, fw::ParamSetter& setter) {
    const ImGuiID dial = ImGui::GetItemID();
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsItemActive() && io.MouseDelta.y != 0.0f) {
        if (!gesture_open(dial)) {
            setter.begin_edit(param);
            set_gesture_open(dial, true);
        }
        setter.set_normalized(param, knob_after_drag(param.normalized(), io.MouseDelta.y, io.KeyShift));
    }
    if (!ImGui::IsItemActive() && gesture_open(dial)) {
        setter.end_edit(param);
        set_gesture_open(dial, false);
    }
}

void handle_wheel(fw::FloatParam& param, fw::ParamSetter& setter) {
    if (!ImGui::IsItemHovered()) return;
    const ImGuiIO& io = ImGui::GetIO();
    const float amount = wheel_points(io);
    if (std::fabs(amount) > kWheelDeadZone)
        setter.set_once(param, knob_after_wheel(param.normalized(), amount, io.KeyShift));
}

}  // namespace

float knob_angle(float normalized) { return kKnobStartAngle + normalized * kKnobSweep; }

int value_arc_segments(float normalized) {
    if (std::isnan(normalized)) return 1;
    const long n = std::lround(kKnobTrackSegments * std::min(normalized, 1.0f));
    return int(std::clamp(n, 1L, long(kKnobTrackSegments)));
}

float knob_after_drag(float normalized, float dy, bool fine) {
    const float step = dy * kKnobDragPerPoint * (fine ? kKnobDragFineFactor : 1.0f);
    return std::clamp(normalized + step, 0.0f, 1.0f);
}

float knob_after_wheel(float normalized, float amount, bool fine) {
    const float step = amount * kKnobWheelPerPoint * (fine ? kKnobWheelFineFactor : 1.0f);
    return std::clamp(normalized + step, 0.0f, 1.0f);
}

float wheel_points(const ImGuiIO& io) { return io.MouseWheel * kWheelPointsPerNotch; }

void centre_next_item(float width) {
    const float spare = ImGui::GetContentRegionAvail().x - width;
    if (spare > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + spare * 0.5f);
}

void text_item(fw::gui::FontFace face, float size, ImU32 colour, std::string_view text, bool centred) {
    ImFont* font = fw::gui::font(face, size);
    const char* begin = text.data();
    const char* end = begin + text.size();
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
    if (centred) centre_next_item(extent.x);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(extent);
    ImGui::GetWindowDrawList()->AddText(font, size, at, colour, begin, end);
}

// The value text in a slot as wide as the widest value, so that typing into
// it, or a value change, moves nothing.
void show_value_text(fw::FloatParam& param, fw::ParamSetter& setter) {
    ImFont* mono = fw::gui::font(fw::gui::FontFace::Mono, kValueTextSize);
    const float width = fw::gui::widest_value_text(ImGui::GetID(kValueLabel), param, mono, kValueTextSize);
    centre_next_item(width);
    fw::gui::value_text(kValueLabel, {width, kValueTextSize}, param, setter, {mono, kValueTextSize, kValueTextColour});
}

// Ctrl+click on the dial, or the keyboard's activation of the focused dial,
// opens typed entry in the value text instead of turning the knob.
bool wants_typed_entry() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID dial = ImGui::GetItemID();
    const bool keyboard = g.NavActivateId == dial || g.NavActivateInputId == dial;
    return keyboard || (ImGui::IsItemActivated() && ImGui::GetIO().KeyCtrl);
}

void Knob::show(fw::ParamSetter& setter) const {
    ImGui::PushID(&param);
    show_value_text(param, setter);

    const float slot_margin = std::max(dial_slot - size, 0.0f) * 0.5f;
    if (slot_margin > 0.0f) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + slot_margin);
    centre_next_item(size);
    ImGui::InvisibleButton("##dial", {size, size});
    focusable_value(ImGui::GetItemID(), param);
    if (wants_typed_entry()) {
        fw::gui::request_value_entry(ImGui::GetID(kValueLabel));
        ImGui::ClearActiveID();
    } else {
        handle_double_click(param, setter);
    }
    handle_drag(param, setter);
    handle_wheel(param, setter);
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    if (hovered || active) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    const ImRect dial(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw_halo(draw, dial.GetCenter(), size, hovered, active);
    draw_dial(draw, dial.GetCenter(), size, param.normalized(), accent);
    ImGui::RenderNavHighlight(dial, ImGui::GetItemID());

    if (slot_margin > 0.0f) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + slot_margin);
    text_item(fw::gui::FontFace::Light, kNameTextSize, kControlLabel, name, true);
    ImGui::PopID();
}

}  // namespace veltrano::editor
