#pragma once
// The editor's recurring colours (8-bit sRGB, alpha unmultiplied).

#include <imgui.h>

namespace veltrano::editor {

constexpr ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

inline constexpr ImU32 kWindowFill = rgb(16, 18, 22);     // theme window and panel fill
inline constexpr ImU32 kTopBarFill = rgb(20, 22, 27);
inline constexpr ImU32 kFooterFill = rgb(15, 17, 21);
inline constexpr ImU32 kCentralFill = rgb(12, 14, 18);    // also the meter strip background
inline constexpr ImU32 kGraphFill = rgb(14, 16, 21);
inline constexpr ImU32 kCardFill = rgb(24, 27, 34, 244);
inline constexpr ImU32 kCardOutline = rgb(65, 72, 85);
inline constexpr ImU32 kAccentAmber = rgb(245, 185, 65);  // logo suffix, operating point
inline constexpr ImU32 kAlertRed = rgb(239, 68, 68);      // reduction trace and readings
inline constexpr ImU32 kLightLabel = rgb(175, 182, 195);  // logo word, meter captions
inline constexpr ImU32 kControlLabel = rgb(142, 150, 165);
inline constexpr ImU32 kScaleLabel = rgb(130, 138, 152);

}  // namespace veltrano::editor
