#pragma once
// Two settings slots to compare: the parameters hold the active slot's live
// settings; a slot holds what was captured at the last switch or copy.

#include "editor/editor_state.h"

namespace veltrano::editor {

inline constexpr const char* kCapturedName = "Custom";

// The eighteen carried parameters as they are now, named "Custom".
SettingsSnapshot capture_snapshot(const CompParams& params);

// Stores the live settings in the active slot, applies the other one and
// makes it active.
void toggle_ab(EditorState& state, CompParams& params, fw::ParamSetter& setter);
// Stores the live settings in the inactive slot; writes no parameter.
void copy_ab(EditorState& state, const CompParams& params);
// The toggle's text, naming the active slot in brackets.
const char* ab_label(bool b_active);

}  // namespace veltrano::editor
