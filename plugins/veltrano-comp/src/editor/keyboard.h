#pragma once
// The editor from the keyboard. Tab and Shift+Tab move the focus outline
// through every control in reading order (header, graph, card), whichever
// panel was clicked last; on a knob or slider the arrows nudge its value by
// one step of its display (a tenth with Shift) and Home, End or Delete
// restore its default, each press one complete gesture. Elsewhere the arrows
// move the focus like Tab (right and down on, left and up back). Space and
// Enter activate the focused control as the toolkit does.
//
// The controls announce themselves while they are drawn; the keys of a frame
// move through the controls of the frame before, which is what the user saw.

#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "params/param.h"
#include "plugin/param_setter.h"

namespace veltrano::editor {

// Item flags for the whole editor: focus moves by the keys here, not by the
// toolkit's navigation, which stays within one panel and skips most items.
inline constexpr ImGuiItemFlags kEditorFocusOnly = ImGuiItemFlags_NoTabStop | ImGuiItemFlags_NoNav;

// One step of what `param` shows at `plain` (0.1 for "-18.0 dB", 1 % for a
// percentage, 100 Hz at "2.5 kHz").
double display_step(const fw::FloatParam& param, float plain);
// `plain` moved `steps` display steps (fractions allowed), on the step grid
// and within the range, as a normalized value.
double nudged(const fw::FloatParam& param, double steps);

// Called by each control as it is drawn, right after its item: a button,
// switch or drop-down, or a knob or slider whose value the arrows nudge.
void focusable(ImGuiID id);
void focusable_value(ImGuiID id, fw::FloatParam& param);

class KeyboardFocus {
public:
    // Before the panels: acts on this frame's keys. Returns nothing; every
    // change goes through `setter` as one gesture per press.
    void begin_frame(fw::ParamSetter& setter);
    // After the panels: the controls just drawn are the ones the next keys
    // move through.
    void end_frame();
    // Forgets the controls (a new window).
    void reset();

private:
    struct Control {
        ImGuiID id;
        ImGuiWindow* window;
        fw::FloatParam* value;  // null: nothing to nudge
    };
    friend void focusable(ImGuiID);
    friend void focusable_value(ImGuiID, fw::FloatParam&);

    void add(Control control) { drawing_.push_back(control); }
    void follow_pointer();
    // The control the keys act on, or -1: the one last reached by a key or
    // pressed with the pointer (the toolkit's own focus also lands on
    // controls nobody chose).
    int focused_index() const;
    void move_focus(int direction);
    void focus(const Control& control);

    ImGuiID focused_ = 0;
    std::vector<Control> shown_;    // in the last frame, in reading order
    std::vector<Control> drawing_;  // in this frame so far
};

}  // namespace veltrano::editor
