#pragma once
// The rotary control for one continuous parameter: its value text, the dial
// and its name, stacked in a column and centred. Vertical drags and the wheel
// turn it, Shift turns it finely, a double-click restores the default; every
// change reaches the host as a gesture through the setter.

#include <imgui.h>

#include <string_view>

#include "gui/fonts.h"
#include "params/param.h"
#include "plugin/param_setter.h"

namespace veltrano::editor {

// The dial sweeps 270 degrees clockwise (y points down) from the lower left.
inline constexpr float kKnobStartAngle = 2.3561945f;  // 3π/4, value 0
inline constexpr float kKnobSweep = 4.712389f;        // 3π/2
inline constexpr int kKnobTrackSegments = 24;

inline constexpr float kKnobDragPerPoint = -0.0045f;  // downward travel lowers the value
inline constexpr float kKnobDragFineFactor = 0.15f;
inline constexpr float kKnobWheelPerPoint = 0.0008f;
inline constexpr float kKnobWheelFineFactor = 0.2f;

// Wheel amounts below this many points count as no movement.
inline constexpr float kWheelDeadZone = 0.01f;

float knob_angle(float normalized);
// Track segments covered by the value arc; at least one, so that 0 still shows.
int value_arc_segments(float normalized);
// Normalized value after a drag of `dy` points (positive downwards).
float knob_after_drag(float normalized, float dy, bool fine);
// Normalized value after `amount` points of wheel (positive upwards).
float knob_after_wheel(float normalized, float amount, bool fine);

// This frame's vertical wheel movement in points, positive upwards. The toolkit
// reports notches and has no smoothed amount, so the raw amount is the only one.
float wheel_points(const ImGuiIO& io);

// Moves the cursor so that an item `width` points wide is centred in the
// remaining width of the line (left alone when it does not fit).
void centre_next_item(float width);

// A text item in `face` at `size` points, optionally centred in the remaining
// width of the current column.
void text_item(fw::gui::FontFace face, float size, ImU32 colour, std::string_view text, bool centred);

struct Knob {
    fw::FloatParam& param;
    float size;  // side of the dial's square, points
    ImU32 accent;
    std::string_view name;
    // Height the dial is centred in (at least `size`): knobs of one row given
    // the same slot put their value texts and names on common lines.
    float dial_slot = 0.0f;

    // Once per frame per visible knob, inside a column.
    void show(fw::ParamSetter& setter) const;
};

}  // namespace veltrano::editor
