#pragma once
// The editor's fonts, embedded in the library at build time and baked into
// each editor's own font atlas at every size the editor draws with.

struct ImFont;
struct ImFontAtlas;

namespace fw::gui {

enum class FontFace { Light, Bold, Mono };

// Adds every face at every baked size to `atlas` (once per context, before
// its first frame). The first font added is the context's default.
void load_fonts(ImFontAtlas& atlas);
// The same fonts rasterised at `pixels_per_point` pixels per point for a
// scaled window; they still measure and draw in points.
void load_fonts(ImFontAtlas& atlas, float pixels_per_point);

// The font of `face` baked nearest to `size` points in the current context.
ImFont* font(FontFace face, float size);

}  // namespace fw::gui
