#define IMGUI_DEFINE_MATH_OPERATORS
#include "editor/widgets.h"

#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

#include "editor/keyboard.h"
#include "editor/theme.h"

namespace veltrano::editor {
namespace {

thread_local std::vector<DrawnItem>* g_trace = nullptr;

constexpr float kSeparatorSpacing = 6.0f;
constexpr float kComboIconWidth = 14.0f;  // room for the drop-down arrow
constexpr float kComboArrowSize = 8.0f;
constexpr int kShadowLayers = 8;
constexpr float kTooltipGap = 4.0f;            // between a tooltip and its item

void trace(ItemKind kind, const char* text, const ImRect& bb, ImU32 colour, bool selected) {
    if (g_trace == nullptr) return;
    g_trace->push_back({kind, std::string(text, ImGui::FindRenderedTextEnd(text)), bb.Min, bb.Max, colour, selected});
}

WidgetState state_of(bool hovered, bool held) {
    if (held) return WidgetState::Active;
    return hovered ? WidgetState::Hovered : WidgetState::Inactive;
}

void paint_frame(ImDrawList& dl, const ImRect& bb, const WidgetLook& look, ImU32 fill) {
    ImRect r = bb;
    r.Expand(look.expansion);
    dl.AddRectFilled(r.Min, r.Max, fill, look.rounding);
    if (look.stroke_width > 0.0f) dl.AddRect(r.Min, r.Max, look.stroke, look.rounding, 0, look.stroke_width);
}

void paint_text(ImDrawList& dl, ImVec2 pos, ImU32 colour, const char* text) {
    dl.AddText(pos, colour, text, ImGui::FindRenderedTextEnd(text));
}

// The menu frame of popups and tooltips, painted under their content: the
// shadow as stacked rounded layers that fade outwards, the fill, the stroke.
void paint_popup_frame() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList& dl = *window->DrawList;
    const ImRect r = window->Rect();
    dl.PushClipRectFullScreen();
    const float coverage = float((kPopupShadowColour >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    const float layer_alpha = 1.0f - std::pow(1.0f - coverage, 1.0f / kShadowLayers);
    const ImU32 layer = (kPopupShadowColour & ~IM_COL32_A_MASK) | (ImU32(layer_alpha * 255.0f + 0.5f) << IM_COL32_A_SHIFT);
    for (int i = 0; i < kShadowLayers; ++i) {
        const float grow = kPopupShadowBlur * (0.5f - float(i) / kShadowLayers);
        ImRect s(r.Min + kPopupShadowOffset, r.Max + kPopupShadowOffset);
        s.Expand(grow);
        dl.AddRectFilled(s.Min, s.Max, layer, ImMax(0.0f, kMenuRounding + grow));
    }
    const WidgetLook frame = widget_look(WidgetState::NonInteractive);
    dl.AddRectFilled(r.Min, r.Max, kWindowFill, kMenuRounding);
    dl.AddRect(r.Min, r.Max, frame.stroke, kMenuRounding, 0, frame.stroke_width);
    dl.PopClipRect();
}

// Popups and tooltips begun between these two get no toolkit frame: the
// themed one is painted instead.
void push_frameless_popup() {
    ImGui::PushStyleColor(ImGuiCol_PopupBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
}
void pop_frameless_popup() {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

// Reserves an item of `size` at the cursor; false when it is clipped away.
// A framed text item sets the line's text baseline; an item without text must
// not, or labels after it on the same line sink by the frame's padding.
bool add_item(ImGuiID id, ImVec2 size, ImRect& bb, bool framed_text = true) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    bb = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(size, framed_text ? ImGui::GetStyle().FramePadding.y : -1.0f);
    return ImGui::ItemAdd(bb, id);
}

// The toolkit's click and Space on the focused item, and Enter as well: the
// toolkit keeps Enter for text fields, and a producer presses either.
bool press_behaviour(const ImRect& bb, ImGuiID id, bool& hovered, bool& held) {
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    return pressed || ImGui::GetCurrentContext()->NavActivateInputId == id;
}

void paint_down_arrow(ImDrawList& dl, const ImRect& bb, ImU32 colour) {
    const ImVec2 c((bb.Max.x - kComboIconWidth * 0.5f), bb.GetCenter().y);
    const float h = kComboArrowSize * 0.5f;
    dl.AddTriangleFilled({c.x - h, c.y - h * 0.5f}, {c.x + h, c.y - h * 0.5f}, {c.x, c.y + h * 0.5f}, colour);
}

}  // namespace

void set_item_trace(std::vector<DrawnItem>* trace) { g_trace = trace; }

// Fonts are baked at the window's pixel density and scaled back to points.
float text_height(fw::gui::FontFace face, float size) {
    const ImFont* f = fw::gui::font(face, size);
    return f->FontSize * f->Scale;
}

void label(const char* text, fw::gui::FontFace face, float size, ImU32 colour) {
    ImGui::PushFont(fw::gui::font(face, size));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    trace(ItemKind::Label, text, {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}, colour, false);
}

float widget_height() {
    return ImMax(ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y, kMinInteractHeight);
}

float widget_width(const char* text) {
    return ImGui::CalcTextSize(text, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

bool themed_button(const char* text) {
    ImRect bb;
    const ImGuiID id = ImGui::GetID(text);
    if (!add_item(id, {widget_width(text), widget_height()}, bb)) return false;
    focusable(id);
    bool hovered = false, held = false;
    const bool pressed = press_behaviour(bb, id, hovered, held);
    const WidgetLook look = widget_look(state_of(hovered, held));
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    paint_frame(dl, bb, look, look.weak_fill);
    const ImVec2 size = ImGui::CalcTextSize(text, nullptr, true);
    paint_text(dl, bb.GetCenter() - size * 0.5f, look.text, text);
    ImGui::RenderNavHighlight(bb, id);
    trace(ItemKind::Button, text, bb, look.text, false);
    return pressed;
}

bool themed_selectable(const char* text, bool selected, float width) {
    const float w = width > 0.0f   ? width
                    : width < 0.0f ? ImGui::GetContentRegionAvail().x
                                   : widget_width(text);
    ImRect bb;
    const ImGuiID id = ImGui::GetID(text);
    if (!add_item(id, {w, widget_height()}, bb)) return false;
    focusable(id);
    bool hovered = false, held = false;
    const bool pressed = press_behaviour(bb, id, hovered, held);
    const WidgetState state = state_of(hovered, held);
    WidgetLook look = widget_look(state);
    if (selected) look.text = kSelectionStroke;
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    if (selected || state != WidgetState::Inactive) paint_frame(dl, bb, look, selected ? kSelectionFill : look.weak_fill);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float text_y = bb.GetCenter().y - ImGui::GetFontSize() * 0.5f;
    paint_text(dl, {bb.Min.x + style.FramePadding.x, text_y}, look.text, text);
    ImGui::RenderNavHighlight(bb, id);
    trace(ItemKind::Selectable, text, bb, look.text, selected);
    if (pressed && (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup)) ImGui::CloseCurrentPopup();
    return pressed;
}

bool begin_themed_combo(const char* id_text, const char* preview, float width, float list_max_height) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID(id_text);
    const ImGuiID popup_id = ImHashStr("##ComboPopup", 0, id);
    bool open = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
    ImRect bb;
    if (!add_item(id, {width, widget_height()}, bb)) return false;
    focusable(id);
    bool hovered = false, held = false;
    const bool pressed = press_behaviour(bb, id, hovered, held);
    if (pressed && !open) {
        ImGui::OpenPopupEx(popup_id, ImGuiPopupFlags_None);
        open = true;
    }
    const WidgetLook look = widget_look(open ? WidgetState::Open : state_of(hovered, held));
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    paint_frame(dl, bb, look, look.weak_fill);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text_pos(bb.Min.x + style.FramePadding.x, bb.GetCenter().y - ImGui::GetFontSize() * 0.5f);
    ImGui::PushStyleColor(ImGuiCol_Text, look.text);
    ImGui::RenderTextClipped(text_pos, {bb.Max.x - kComboIconWidth, bb.Max.y}, preview, nullptr, nullptr);
    ImGui::PopStyleColor();
    paint_down_arrow(dl, bb, look.text);
    ImGui::RenderNavHighlight(bb, id);
    trace(ItemKind::Combo, preview, bb, look.text, false);
    if (!open) return false;
    ImGui::SetNextWindowSizeConstraints({width, 0.0f}, {FLT_MAX, list_max_height});
    push_frameless_popup();
    const bool shown = ImGui::BeginComboPopup(popup_id, bb, ImGuiComboFlags_None);
    pop_frameless_popup();
    if (!shown) return false;
    paint_popup_frame();
    // The editor's own focus keys stop at an open list; the toolkit's arrows
    // move through its entries.
    ImGui::PushItemFlag(kEditorFocusOnly, false);
    return true;
}

void end_themed_combo() {
    ImGui::PopItemFlag();
    ImGui::EndCombo();
}

// How long the pointer has rested on the hovered item, kept by the toolkit:
// moving, or reaching another item, starts the wait again.
float rested_on_hovered_item() {
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    static const ImGuiID kItemKey = ImHashStr("tooltip_rest_item");
    static const ImGuiID kTimeKey = ImHashStr("tooltip_rest_time");
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiID item = ImGui::GetItemID();
    float rested = storage.GetFloat(kTimeKey, 0.0f) + io.DeltaTime;
    if (ImGuiID(storage.GetInt(kItemKey, 0)) != item || io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) rested = 0.0f;
    storage.SetInt(kItemKey, int(item));
    storage.SetFloat(kTimeKey, rested);
    return rested;
}

// Below the item, or above it where the display ends, so that it never
// covers what it explains; kept inside the display sideways.
void place_tooltip(const char* text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size = ImGui::CalcTextSize(text) + style.WindowPadding * 2.0f;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 item_min = ImGui::GetItemRectMin(), item_max = ImGui::GetItemRectMax();
    const float x = ImClamp(item_min.x, 0.0f, ImMax(display.x - size.x, 0.0f));
    const bool below = item_max.y + kTooltipGap + size.y <= display.y;
    ImGui::SetNextWindowPos({x, below ? item_max.y + kTooltipGap : item_min.y - kTooltipGap}, ImGuiCond_Always,
                            {0.0f, below ? 0.0f : 1.0f});
}

void themed_tooltip(const char* text) {
    if (!ImGui::IsItemHovered() || rested_on_hovered_item() < kTooltipDelaySeconds) return;
    place_tooltip(text);
    push_frameless_popup();
    ImGui::BeginTooltip();
    pop_frameless_popup();
    paint_popup_frame();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
}

void separator_vertical(float height) {
    ImRect bb;
    if (!add_item(0, {kSeparatorSpacing, height}, bb, false)) return;
    const float x = std::floor(bb.GetCenter().x);
    ImGui::GetWindowDrawList()->AddLine({x, bb.Min.y}, {x, bb.Max.y}, kSeparatorStroke, kSeparatorWidth);
}

// The item itself is one point wide, so that a window sized by its content
// keeps the width the other items give it; the line spans that width.
void separator_horizontal() {
    ImRect bb;
    if (!add_item(0, {1.0f, kSeparatorSpacing}, bb, false)) return;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float y = std::floor(bb.GetCenter().y);
    ImGui::GetWindowDrawList()->AddLine({bb.Min.x, y}, {right, y}, kSeparatorStroke, kSeparatorWidth);
}

CenteredRow::CenteredRow() : top_(ImGui::GetCursorPosY()), height_(ImGui::GetContentRegionAvail().y) {}

void CenteredRow::next(float item_height, float gap) {
    if (!first_) ImGui::SameLine(0.0f, gap < 0.0f ? ImGui::GetStyle().ItemSpacing.x : gap);
    first_ = false;
    ImGui::SetCursorPosY(std::round(top_ + (height_ - item_height) * 0.5f));
}

void CenteredRow::next_at(float x, float item_height) {
    first_ = false;
    ImGui::SetCursorPos({x, std::round(top_ + (height_ - item_height) * 0.5f)});
}

}  // namespace veltrano::editor
