#define IMGUI_DEFINE_MATH_OPERATORS
#include "editor/editor.h"

#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

#include "editor/panels.h"
#include "editor/theme.h"
#include "editor/zoom.h"
#include "gui/fonts.h"

namespace veltrano::editor {
namespace {

// The window surface fills the toolkit's display; the host's window is the
// only frame it has.
constexpr ImGuiWindowFlags kSurfaceFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_AlwaysUseWindowPadding;
constexpr ImGuiWindowFlags kCornerFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                          ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;

const ImVec2 kTopBarMargin{12.0f, 4.0f};
const ImVec2 kFooterMargin{12.0f, 2.0f};
// The resize mark: diagonal strokes this far from the corner, this far apart.
constexpr float kCornerMarkFirst = 2.0f;
constexpr float kCornerMarkStep = 4.0f;

enum class SeparatorEdge { None, Top, Bottom };

struct Panel {
    const char* id;
    ImVec2 pos;  // window coordinates
    ImVec2 size;
    ImU32 fill;
    ImVec2 margin;
    SeparatorEdge separator;
};

// The panel separator: the non-interactive stroke along one edge, inside the
// panel so that the panel's height includes it.
void paint_panel_separator(SeparatorEdge edge) {
    if (edge == SeparatorEdge::None) return;
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 max = min + ImGui::GetWindowSize();
    const float y = edge == SeparatorEdge::Top ? min.y : max.y - kSeparatorWidth;
    ImGui::PushClipRect(min, max, false);
    ImGui::GetWindowDrawList()->AddLine({min.x, y}, {max.x, y}, kSeparatorStroke, kSeparatorWidth);
    ImGui::PopClipRect();
}

template <typename Content>
void draw_panel(const Panel& panel, Content&& content) {
    ImGui::SetCursorPos(panel.pos);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, panel.fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, panel.margin);
    const bool visible = ImGui::BeginChild(panel.id, panel.size, false, kPanelFlags);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (visible) {
        content();
        paint_panel_separator(panel.separator);
    }
    ImGui::EndChild();
}

void paint_corner_mark(const ImRect& square, WidgetState state) {
    const WidgetLook look = widget_look(state);
    const ImVec2 corner = square.Max - ImVec2(1.0f, 1.0f);  // keeps the strokes inside the square
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    for (float w = kCornerMarkFirst; w <= square.GetWidth(); w += kCornerMarkStep) {
        dl.AddLine({corner.x - w, corner.y}, {corner.x, corner.y - w}, look.text, look.text_width);
    }
}

// Its own tiny window, kept in front of the panels and the control card
// (though not of open popups), so that the corner lies over everything.
void draw_resize_corner(ImVec2 surface_pos, ImVec2 surface_size, fw::EditorWindowState& window) {
    const ImVec2 square(kResizeCornerSize, kResizeCornerSize);
    ImGui::SetNextWindowPos(surface_pos + surface_size - square);
    ImGui::SetNextWindowSize(square);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##veltrano_resize_corner", nullptr, kCornerFlags);
    ImGui::PopStyleVar(2);
    ImGui::InvisibleButton("resize", square);
    const bool dragged = ImGui::IsItemActive();
    const ImGuiIO& io = ImGui::GetIO();
    if (dragged && ImGui::IsMousePosValid(&io.MousePos)) {
        const WindowSize wanted = desired_size(io.MousePos - surface_pos, window.zoom());
        if (wanted != window.size()) window.requested_size = wanted;
    }
    if (dragged || ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
    const WidgetState state = dragged               ? WidgetState::Active
                              : ImGui::IsItemHovered() ? WidgetState::Hovered
                                                       : WidgetState::Inactive;
    paint_corner_mark({ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}, state);
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::End();
}

}  // namespace

WindowSize desired_size(ImVec2 pointer, double zoom) {
    const float half_corner = kResizeCornerSize * 0.5f;
    const double w = std::max(pointer.x + half_corner, float(kMinEditorSize.width)) * zoom;
    const double h = std::max(pointer.y + half_corner, float(kMinEditorSize.height)) * zoom;
    return {uint32_t(std::lround(w)), uint32_t(std::lround(h))};
}

CompEditor::CompEditor(std::shared_ptr<CompParams> params, std::shared_ptr<GrHistory> history,
                       std::shared_ptr<Meters> meters)
    : params_(std::move(params)), history_(std::move(history)), meters_(std::move(meters)) {}

void CompEditor::build(ImGuiContext& context) {
    build_theme(context);
    keyboard_.reset();
    undo_.close_open_step(state_);
}

// Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. An open text field keeps them
// for its own text.
void CompEditor::follow_undo_keys(fw::ParamSetter& setter) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyCtrl || io.WantTextInput || ImGui::GetCurrentContext()->ActiveId != 0) return;
    const bool z = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z));
    const bool y = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Y));
    if (z && !io.KeyShift) undo_.undo(state_, setter);
    if ((z && io.KeyShift) || y) undo_.redo(state_, setter);
}

bool CompEditor::takes_shortcut(char32_t key, bool shift) const {
    if (key == U'z') return shift ? undo_.can_redo() : undo_.can_undo();
    if (key == U'y') return undo_.can_redo();
    return is_zoom_key(key);
}

void CompEditor::update(fw::EditorFrame& frame) {
    frame.repaint_after_ns = kRepaintAfterNs;
    history_->snapshot(state_.history);
    const FrameReadings readings{read_meters(*meters_), state_.history};
    CompParams& params = *params_;
    follow_undo_keys(frame.setter);
    follow_zoom_keys(params.editor_state);
    undo_.begin_frame(frame.setter, state_);
    fw::ParamSetter& setter = undo_.setter();
    keyboard_.begin_frame(setter);
    ImGui::PushItemFlag(kEditorFocusOnly, true);

    ImGui::SetNextWindowPos({0.0f, 0.0f});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::SetNextWindowSizeConstraints({float(kMinEditorSize.width), float(kMinEditorSize.height)}, {FLT_MAX, FLT_MAX});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushFont(fw::gui::font(fw::gui::FontFace::Light, kBodyTextSize));
    ImGui::Begin(kWindowId, nullptr, kSurfaceFlags);
    ImGui::PopStyleVar(3);
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();

    draw_panel({"top_bar", {0.0f, 0.0f}, {size.x, kTopBarHeight}, kTopBarFill, kTopBarMargin, SeparatorEdge::Bottom},
               [&] { draw_header(state_, params, setter); });
    draw_panel({"footer", {0.0f, size.y - kFooterHeight}, {size.x, kFooterHeight}, kFooterFill, kFooterMargin,
                SeparatorEdge::Top},
               [&] { draw_footer(readings.meters, params.hq.on()); });
    draw_panel({"central", {0.0f, kTopBarHeight}, {size.x, size.y - kTopBarHeight - kFooterHeight}, kCentralFill,
                {0.0f, 0.0f}, SeparatorEdge::None},
               [&] { draw_central(readings, params, setter); });
    ImGui::End();
    draw_resize_corner(pos, size, params.editor_state);
    ImGui::PopFont();
    ImGui::PopItemFlag();
    keyboard_.end_frame();
    undo_.end_frame(state_);
}

std::unique_ptr<fw::Editor> create_editor(std::shared_ptr<CompParams> params, std::shared_ptr<GrHistory> history,
                                          std::shared_ptr<Meters> meters) {
    return std::make_unique<CompEditor>(std::move(params), std::move(history), std::move(meters));
}

}  // namespace veltrano::editor
