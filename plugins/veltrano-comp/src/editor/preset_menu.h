#pragma once
// The header's preset selector: Previous and Next around a menu of the
// factory presets, then the user presets, with Save As, Save, Rename and
// Delete. The name of a new or renamed preset is typed in place of the menu;
// the label carries a mark while the values differ from the loaded preset.
// Loading is one gesture per parameter, all in one frame: one undo step.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "comp_params.h"
#include "plugin/param_setter.h"
#include "state/preset_store.h"

namespace veltrano::editor {

struct EditorState;
class CenteredRow;

struct PresetMenuState {
    enum class Entry { none, save_as, rename, confirm_delete };

    std::optional<fw::UserPreset> user;       // the loaded user preset, when one is
    std::vector<double> loaded;               // normalized values at load; empty: nothing loaded yet
    std::vector<fw::UserPreset> user_presets;  // as the folder held them when last read
    bool listed = false;
    Entry entry = Entry::none;
    std::array<char, fw::kMaxPresetNameBytes + 1> typed{};
    bool focus_entry = false;
    std::string message;  // why the last save, rename or delete failed
};

// The width the selector takes for a menu `menu_width` points wide.
float preset_selector_width(float menu_width);

// Draws at the row's next place.
void draw_preset_selector(CenteredRow& row, EditorState& state, CompParams& params, fw::ParamSetter& setter,
                          float menu_width);

// The menu's closed text: the loaded preset's name, marked while edited.
std::string preset_menu_label(const EditorState& state, const CompParams& params);

}  // namespace veltrano::editor
