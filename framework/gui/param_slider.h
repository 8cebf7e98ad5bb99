#pragma once
// The GUI adapter's horizontal slider for one parameter: a flat bar filled to
// the normalized value, with the formatted value beside it. A press on the bar
// jumps to the pointer and a drag follows it; the press, the drag and the
// release are one gesture through the setter.

#include "params/param.h"
#include "plugin/param_setter.h"

namespace fw::gui {

// Normalized value under a pointer at `pointer_x` on a bar from `bar_left`.
float slider_value_at(float bar_left, float bar_width, float pointer_x);

// `width` is the bar's; the value text follows it. Returns whether the value
// was set in this frame.
bool param_slider(Param& param, ParamSetter& setter, float width);

}  // namespace fw::gui
