#pragma once
// The compressor's editor: its per-instance state and the frame that divides
// the window into the top bar, the central area and the footer.

#include <imgui.h>

#include <memory>

#include "comp_params.h"
#include "editor/editor_state.h"
#include "editor/keyboard.h"
#include "editor/undo_history.h"
#include "history.h"
#include "plugin/editor.h"

namespace veltrano::editor {

inline constexpr uint64_t kRepaintAfterNs = 25'000'000;  // about 40 frames a second when idle
inline constexpr WindowSize kMinEditorSize{780, 440};
inline constexpr float kTopBarHeight = 36.0f;
inline constexpr float kFooterHeight = 24.0f;
inline constexpr const char* kWindowId = "veltrano_comp_window";

class CompEditor final : public fw::Editor {
public:
    CompEditor(std::shared_ptr<CompParams> params, std::shared_ptr<GrHistory> history,
               std::shared_ptr<Meters> meters);

    fw::EditorWindowState& window_state() override { return params_->editor_state; }
    WindowSize minimum_size() const override { return kMinEditorSize; }
    void build(ImGuiContext& context) override;
    void update(fw::EditorFrame& frame) override;
    // Undo and redo while there is a step to take; the zoom's keys.
    bool takes_shortcut(char32_t key, bool shift) const override;

    const EditorState& state() const { return state_; }
    const UndoHistory& undo_history() const { return undo_; }

private:
    void follow_undo_keys(fw::ParamSetter& setter);

    std::shared_ptr<CompParams> params_;
    std::shared_ptr<GrHistory> history_;
    std::shared_ptr<Meters> meters_;
    EditorState state_;
    UndoHistory undo_;
    KeyboardFocus keyboard_;
};

// Desired window size while the resize corner is dragged to `pointer`
// (relative to the window's top-left corner): never below the minimum.
// In the window record's units: the toolkit's points times the zoom.
WindowSize desired_size(ImVec2 pointer, double zoom = 1.0);

std::unique_ptr<fw::Editor> create_editor(std::shared_ptr<CompParams> params, std::shared_ptr<GrHistory> history,
                                          std::shared_ptr<Meters> meters);

}  // namespace veltrano::editor
