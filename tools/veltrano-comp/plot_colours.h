#pragma once
// The editor's colours as the tool's plots use them (for the plots' own
// sources: it brings in the toolkit's colour macros).

#include "canvas.h"
#include "editor/palette.h"

namespace veltrano::tool::plot_colours {

// The editor's packed colours as plain sRGB.
constexpr Rgb from_palette(ImU32 c) {
    return {uint8_t(c >> IM_COL32_R_SHIFT), uint8_t(c >> IM_COL32_G_SHIFT), uint8_t(c >> IM_COL32_B_SHIFT)};
}

inline constexpr Rgb kBackground = from_palette(editor::kWindowFill);
inline constexpr Rgb kPanel = from_palette(editor::kGraphFill);
inline constexpr Rgb kGrid = from_palette(editor::kCardFill);
inline constexpr Rgb kZeroLine = from_palette(editor::kCardOutline);
inline constexpr Rgb kLabel = from_palette(editor::kScaleLabel);
inline constexpr Rgb kLight = from_palette(editor::kLightLabel);
inline constexpr Rgb kAmber = from_palette(editor::kAccentAmber);
inline constexpr Rgb kRed = from_palette(editor::kAlertRed);

}  // namespace veltrano::tool::plot_colours
