#pragma once
// Undo and redo of what the editor changed: each gesture, preset load, A/B
// switch or copy is one step, the last kUndoDepth of them kept per editor.
// A step holds only the parameters the editor's own gestures touched, so
// host automation in between is neither a step nor undone with one.

#include <cstddef>
#include <deque>
#include <vector>

#include "editor/editor_state.h"
#include "plugin/param_setter.h"

namespace veltrano::editor {

inline constexpr size_t kUndoDepth = 128;

// What the header's choices hold: the preset label and the A/B slots.
struct Choices {
    uint64_t preset_index;
    SettingsSnapshot slot_a, slot_b;
    bool b_active;

    bool operator==(const Choices&) const = default;
};

class UndoHistory {
public:
    // Around each frame's panels; `setter()` is what they change parameters
    // through, forwarding to the frame's own setter.
    void begin_frame(fw::ParamSetter& frame_setter, const EditorState& state);
    void end_frame(const EditorState& state);
    // A window closed mid-gesture had its gestures ended by the adapter: what
    // they did so far is one step.
    void close_open_step(const EditorState& state);
    fw::ParamSetter& setter() { return recorder_; }

    bool can_undo() const { return !done_.empty(); }
    bool can_redo() const { return !undone_.empty(); }
    // Each sends the step's values as one gesture per parameter.
    void undo(EditorState& state, fw::ParamSetter& setter);
    void redo(EditorState& state, fw::ParamSetter& setter);
    size_t steps() const { return done_.size(); }

private:
    struct Change {
        fw::Param* param;
        double before, after;  // normalized
    };
    struct Step {
        std::vector<Change> changes;
        Choices before, after;
    };

    // Forwards every call and notes what it touched.
    class Recorder final : public fw::ParamSetter {
    public:
        explicit Recorder(UndoHistory& history) : history_(history) {}
        fw::ParamSetter* target = nullptr;
        void begin_edit(fw::Param& param) override;
        void set_normalized(fw::Param& param, double normalized) override;
        void end_edit(fw::Param& param) override;

    private:
        UndoHistory& history_;
    };

    void touch(fw::Param& param);
    static void apply(const Step& step, bool forwards, EditorState& state, fw::ParamSetter& setter);

    Recorder recorder_{*this};
    Step pending_{};
    int open_gestures_ = 0;
    std::deque<Step> done_, undone_;
};

}  // namespace veltrano::editor
