#pragma once
// The toolkit's buttons, selectable labels and combo boxes drawn in the
// theme's per-state looks (fill, stroke, rounding, hover growth and text
// colour per state), plus the labels, separators and centred rows the
// panels are made of.

#include <imgui.h>

#include <string>
#include <vector>

#include "gui/fonts.h"

namespace veltrano::editor {

// Where each themed item of a frame was drawn. Off in the product; tests turn
// it on to aim synthetic input at real widgets and to read their looks.
enum class ItemKind { Label, Button, Selectable, Combo };
struct DrawnItem {
    ItemKind kind;
    std::string text;
    ImVec2 min, max;  // the item's rectangle, before any hover growth
    ImU32 text_colour;
    bool selected;
};
void set_item_trace(std::vector<DrawnItem>* trace);

// A text item in `face` at `size` points and `colour`.
void label(const char* text, fw::gui::FontFace face, float size, ImU32 colour);
// Line height of text in `face` at `size` points.
float text_height(fw::gui::FontFace face, float size);

// Height of a button, selectable or combo in the current font.
float widget_height();
// Width of a button or selectable showing `text` in the current font.
float widget_width(const char* text);

// True when clicked (primary button, or keyboard activation).
bool themed_button(const char* text);
// A text that can be clicked, drawn with the selection look while `selected`.
// `width` 0 fits the text; below 0 fills the remaining width. Inside a popup
// a click also closes it.
bool themed_selectable(const char* text, bool selected, float width = 0.0f);
// A combo box `width` points wide showing `preview`. True while its list is
// open: draw the entries, then call end_themed_combo(). Lists taller than
// `list_max_height` scroll.
inline constexpr float kComboListMaxHeight = 200.0f;
bool begin_themed_combo(const char* id, const char* preview, float width,
                        float list_max_height = kComboListMaxHeight);
void end_themed_combo();
// Shows `text` as a tooltip once the pointer has rested on the last item this
// long, beside the item rather than over it.
inline constexpr float kTooltipDelaySeconds = 0.5f;
void themed_tooltip(const char* text);

// Separators with the toolkit's spacing of 6: a vertical line as tall as
// `height` inside a row, or a horizontal line across a column.
void separator_vertical(float height);
void separator_horizontal();

// Left-to-right items, each centred vertically in the band from the cursor to
// the bottom of the content region.
class CenteredRow {
public:
    CenteredRow();
    float height() const { return height_; }
    // Places the next item, `gap` points after the previous one (item spacing
    // when negative).
    void next(float item_height, float gap = -1.0f);
    // Places the next item with its left edge at `x` (window coordinates).
    void next_at(float x, float item_height);

private:
    float top_;
    float height_;
    bool first_ = true;
};

}  // namespace veltrano::editor
