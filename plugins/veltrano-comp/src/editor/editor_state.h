#pragma once
// The editor's own per-instance state: it outlives window openings and is
// never saved with the project.

#include <cstdint>

#include "editor/preset_menu.h"
#include "editor/presets.h"
#include "history.h"

namespace veltrano::editor {

inline constexpr HistoryRows idle_history_rows() {
    HistoryRows rows{};
    rows[0].fill(kFloorDb);  // input level
    rows[1].fill(kFloorDb);  // output level
    rows[2].fill(0.0f);      // gain reduction
    return rows;
}

struct EditorState {
    HistoryRows history = idle_history_rows();  // this frame's copy, oldest first
    uint64_t preset_index = 0;                  // last preset chosen, labels the menu
    SettingsSnapshot slot_a = FACTORY_PRESETS[0];
    SettingsSnapshot slot_b = FACTORY_PRESETS[0];
    bool b_active = false;
    PresetMenuState presets;  // the loaded user preset, the folder's list, a name being typed
};

}  // namespace veltrano::editor
