#pragma once
// The editor's panels, each drawn by one function, top to bottom in the
// order the frame calls them.

#include "comp_params.h"
#include "history.h"
#include "plugin/param_setter.h"

namespace veltrano::editor {

struct EditorState;

// What every panel of one frame reads: the meters once, the history copy.
struct FrameReadings {
    MeterReadings meters;
    const HistoryRows& history;
};

// Top bar: logo, A/B toggle and copy, bypass indicator, preset menu.
void draw_header(EditorState& state, CompParams& params, fw::ParamSetter& setter);
// Footer: latency texts, HQ while it is on, and the live reduction readout.
void draw_footer(const MeterReadings& meters, bool hq);
// Central area: the gain-reduction display and the meter strip; ends by
// showing the floating control card.
void draw_central(const FrameReadings& readings, CompParams& params, fw::ParamSetter& setter);

}  // namespace veltrano::editor
