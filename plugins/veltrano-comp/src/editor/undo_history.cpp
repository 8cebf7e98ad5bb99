/*
 * Groups parameter writes and preset or A/B choices into steps that can be undone and redone.
 * Panels write through the recorder, which notes each parameter's earlier value and counts open
 * gestures before forwarding the call. The end of a frame turns the pending step into a finished
 * one once no gesture is open. Undo and redo then move steps between two stacks.
 */
#include "editor/undo_history.h"

#include <algorithm>

namespace veltrano::editor {
namespace {

Choices choices_of(const EditorState& state) {
    return {state.preset_index, state.slot_a, state.slot_b, state.b_active};
}

void restore(EditorState& state, const Choices& choices) {
    state.preset_index = choices.preset_index;
    state.slot_a = choices.slot_a;
    state.slot_b = choices.slot_b;
    state.b_active = choices.b_active;
}

}  // namespace

void UndoHistory::Recorder::begin_edit(fw::Param& param) {
    // Must come before forwarding, while the parameter still holds its old value.
    history_.touch(param);
    ++history_.open_gestures_;
    target->begin_edit(param);
}

void UndoHistory::Recorder::set_normalized(fw::Param& param, double normalized) {
    history_.touch(param);
    target->set_normalized(param, normalized);
}

void UndoHistory::Recorder::end_edit(fw::Param& param) {
    // close_open_step() may already have zeroed the count; a late end must not take it below zero,
    // or the next gesture would look closed while still open.
    history_.open_gestures_ = std::max(history_.open_gestures_ - 1, 0);
    target->end_edit(param);
}

// The value before the step's first gesture on it is what undo restores.
void UndoHistory::touch(fw::Param& param) {
    const bool known = std::ranges::any_of(pending_.changes, [&](const Change& c) { return c.param == &param; });
    if (!known) pending_.changes.push_back({&param, param.normalized(), param.normalized()});
}

void UndoHistory::begin_frame(fw::ParamSetter& frame_setter, const EditorState& state) {
    recorder_.target = &frame_setter;
    // During a drag over several frames the choices from its first frame are kept.
    if (open_gestures_ == 0 && pending_.changes.empty()) pending_.before = choices_of(state);
}

// A step closes with the frame that ends its last open gesture (a drag ends
// frames after it began); one that changed nothing is no step.
void UndoHistory::end_frame(const EditorState& state) {
    if (open_gestures_ > 0) return;
    Step step = std::move(pending_);
    pending_ = {};
    step.after = choices_of(state);
    for (Change& change : step.changes) change.after = change.param->normalized();
    // A drag from 0.2 to 0.5 and back to 0.2 drops out here.
    std::erase_if(step.changes, [](const Change& c) { return c.before == c.after; });
    if (step.changes.empty() && step.after == step.before) return;
    done_.push_back(std::move(step));
    if (done_.size() > kUndoDepth) done_.pop_front();
    // A new step makes the undone ones unreachable, since their values assumed the earlier state.
    undone_.clear();
}

void UndoHistory::close_open_step(const EditorState& state) {
    open_gestures_ = 0;
    if (!pending_.changes.empty()) end_frame(state);
}

void UndoHistory::apply(const Step& step, bool forwards, EditorState& state, fw::ParamSetter& setter) {
    for (const Change& change : step.changes) setter.set_once(*change.param, forwards ? change.after : change.before);
    restore(state, forwards ? step.after : step.before);
}

// Call outside a begin_frame/end_frame pair and with a setter other than the recorder; otherwise
// the restored values are recorded as a new step, which clears the redo stack.
void UndoHistory::undo(EditorState& state, fw::ParamSetter& setter) {
    if (done_.empty() || open_gestures_ > 0) return;
    apply(done_.back(), false, state, setter);
    undone_.push_back(std::move(done_.back()));
    done_.pop_back();
}

void UndoHistory::redo(EditorState& state, fw::ParamSetter& setter) {
    if (undone_.empty() || open_gestures_ > 0) return;
    apply(undone_.back(), true, state, setter);
    done_.push_back(std::move(undone_.back()));
    undone_.pop_back();
}

}  // namespace veltrano::editor
