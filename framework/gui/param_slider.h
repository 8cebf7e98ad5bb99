#pragma once
// The GUI adapter's horizontal slider for one parameter: a flat bar filled to
// the normalized value, with the formatted value beside it in a slot as wide
// as the widest value, so nothing after it moves while the value changes.
//
// A drag on the bar follows the pointer from where it passes the drag
// threshold; a click jumps to the pointer once the double-click time has
// passed, and a double-click restores the default instead; with Shift held a
// press moves the value finely from where it is. The wheel steps it;
// Ctrl+click, a click on the value text or the keyboard's activation of the
// focused bar opens typed entry. Each press-drag-release, click, wheel step,
// reset and typed value is one gesture.

#include <imgui.h>

#include "params/param.h"
#include "plugin/param_setter.h"

namespace fw::gui {

// The smallest interactive height (the toolkit's minimum widget size is 40 x 18).
inline constexpr float kMinSliderHeight = 18.0f;
// Fine adjustment with Shift: this fraction of the pointer's movement.
inline constexpr float kSliderFineFactor = 0.15f;
// One wheel notch moves the value this much of its range (a fifth with Shift).
inline constexpr float kSliderWheelStep = 0.04f;
inline constexpr float kSliderWheelFineFactor = 0.2f;

// The bar's height in the current font: the frame height, at least the minimum.
float slider_height();

// Normalized value under a pointer at `pointer_x` on a bar from `bar_left`.
float slider_value_at(float bar_left, float bar_width, float pointer_x);

// The bar's identity in the current window, for keyboard focus.
ImGuiID param_slider_id(const Param& param);

// `width` is the bar's; the value text follows it. Returns whether the value
// was set in this frame.
bool param_slider(Param& param, ParamSetter& setter, float width);

}  // namespace fw::gui
