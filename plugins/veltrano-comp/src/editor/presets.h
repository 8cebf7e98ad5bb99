#pragma once
// Writing a factory preset or an A/B slot into the parameters, and the
// preset menu's label.

#include <cstddef>

#include "factory_presets.h"
#include "plugin/param_setter.h"

namespace veltrano::editor {

using veltrano::FACTORY_PRESETS;
using veltrano::SettingsSnapshot;

// Writes `snapshot` into the parameters, one complete gesture per parameter in
// a fixed order; the sidechain source returns to Internal, audition and
// bypass are left alone.
void apply_snapshot(const SettingsSnapshot& snapshot, CompParams& params, fw::ParamSetter& setter);

// The closed preset menu's text; indexes past the table name the first row.
const char* preset_label(size_t preset_index);

}  // namespace veltrano::editor
