#pragma once
// The editor's dark theme: the toolkit's dark style with the window and panel
// fills changed, plus the per-state widget looks that the themed widgets draw
// themselves (the toolkit has one text colour and no hover growth).

#include <imgui.h>

#include "editor/palette.h"

namespace veltrano::editor {

inline constexpr ImU32 grey(int n) { return rgb(n, n, n); }

inline constexpr ImU32 kSelectionFill = rgb(0, 92, 128);
inline constexpr ImU32 kSelectionStroke = rgb(192, 222, 255);
inline constexpr ImU32 kSeparatorStroke = grey(60);  // non-interactive background stroke
inline constexpr float kSeparatorWidth = 1.0f;

inline constexpr float kMinInteractHeight = 18.0f;  // smallest height of a clickable widget
inline constexpr float kMenuRounding = 6.0f;
inline constexpr float kResizeCornerSize = 12.0f;
inline constexpr float kBodyTextSize = 12.5f;  // body and button text

// Popup and tooltip shadow: offset, blur radius and colour.
inline const ImVec2 kPopupShadowOffset{6.0f, 10.0f};
inline constexpr float kPopupShadowBlur = 8.0f;
inline constexpr ImU32 kPopupShadowColour = rgb(0, 0, 0, 96);

enum class WidgetState { NonInteractive, Inactive, Hovered, Active, Open };

struct WidgetLook {
    ImU32 fill;         // background fill
    ImU32 weak_fill;    // weak background fill (buttons, selectables, combo frames)
    float stroke_width; // background stroke; 0: none
    ImU32 stroke;
    float text_width;   // foreground stroke width, used for icons and glyph lines
    ImU32 text;         // foreground stroke colour: text and icons
    float rounding;
    float expansion;    // how far the painted frame grows beyond the item on each side
};

constexpr WidgetLook widget_look(WidgetState state) {
    switch (state) {
        case WidgetState::NonInteractive:
            return {grey(27), grey(27), 1.0f, grey(60), 1.0f, grey(140), 2.0f, 0.0f};
        case WidgetState::Inactive:
            return {grey(60), grey(60), 0.0f, 0, 1.0f, grey(180), 2.0f, 0.0f};
        case WidgetState::Hovered:
            return {grey(70), grey(70), 1.0f, grey(150), 1.5f, grey(240), 3.0f, 1.0f};
        case WidgetState::Active:
            return {grey(55), grey(55), 1.0f, grey(255), 2.0f, grey(255), 2.0f, 1.0f};
        case WidgetState::Open:
            return {grey(27), grey(45), 1.0f, grey(60), 1.0f, grey(210), 2.0f, 0.0f};
    }
    return widget_look(WidgetState::Inactive);
}

// Installs the theme into `context`'s style; the same result on every call.
void build_theme(ImGuiContext& context);

}  // namespace veltrano::editor
