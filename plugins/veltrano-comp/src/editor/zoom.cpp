/*
 * Steps the editor's zoom through a fixed list of levels, from the keyboard or a drop-down. Both
 * routes read and write the percentage held in the window state, which need not be one of the
 * levels.
 */
#include "editor/zoom.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>

#include "editor/widgets.h"

namespace veltrano::editor {
namespace {

size_t nearest_level(uint32_t percent) {
    size_t best = 0;
    for (size_t i = 1; i < kZoomLevels.size(); ++i)
        if (std::abs(int(kZoomLevels[i]) - int(percent)) < std::abs(int(kZoomLevels[best]) - int(percent))) best = i;
    return best;
}

}  // namespace

uint32_t zoom_step(uint32_t percent, int steps) {
    // From 110 the nearest level is 100, so one step up gives 125; a step up from 200 stays at
    // 200.
    const int at = std::clamp(int(nearest_level(percent)) + steps, 0, int(kZoomLevels.size()) - 1);
    return kZoomLevels[size_t(at)];
}

std::string zoom_text(uint32_t percent) { return std::to_string(percent) + "%"; }

bool is_zoom_key(char32_t c) { return c == U'+' || c == U'=' || c == U'-' || c == U'0'; }

void follow_zoom_keys(fw::EditorWindowState& window) {
    const ImGuiIO& io = ImGui::GetIO();
    // Leaves the characters to a text field while one is taking input.
    if (!io.KeyCtrl || io.WantTextInput) return;
    for (const ImWchar c : io.InputQueueCharacters) {
        if (c == '+' || c == '=') window.set_zoom_percent(zoom_step(window.zoom_percent(), 1));
        if (c == '-') window.set_zoom_percent(zoom_step(window.zoom_percent(), -1));
        if (c == '0') window.set_zoom_percent(fw::kUnzoomed);
    }
}

void zoom_menu(fw::EditorWindowState& window, float width) {
    const uint32_t current = window.zoom_percent();
    if (!begin_themed_combo("##zoom", zoom_text(current).c_str(), width)) return;
    for (const uint32_t level : kZoomLevels)
        if (themed_selectable(zoom_text(level).c_str(), level == current, -1.0f)) window.set_zoom_percent(level);
    end_themed_combo();
}

}  // namespace veltrano::editor
