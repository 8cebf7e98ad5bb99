#pragma once
// The toolkit's renderers behind one small interface: its OpenGL 3 renderer
// where the context has OpenGL 3.0 (GLSL 1.30), its OpenGL 2 renderer (fixed
// function) on older contexts down to 2.1, as remote desktops and old
// machines give. Every call needs the window's context current and the
// editor's toolkit context current.

#include <string_view>

#include "gui/window_shell.h"

struct ImDrawData;

namespace fw::gui {

// Whether an OpenGL renderer string names one that draws on the CPU (Mesa's
// llvmpipe and softpipe, Microsoft's fallbacks).
bool is_software_renderer(std::string_view renderer);

class GlRenderer {
public:
    enum class Kind { None, OpenGL3, OpenGL2 };

    // Picks the renderer for `version` and makes its device objects (the
    // font texture included); false (and Kind::None) below OpenGL 2.1.
    bool init(GlVersion version);
    void shutdown();
    // Where the context cannot be made current any more: its GL objects go
    // with the context, and the renderer is left behind unused.
    void abandon() { kind_ = Kind::None; }
    void render(ImDrawData& data);
    // After the font atlas changed.
    void rebuild_fonts();
    Kind kind() const { return kind_; }
    // The context draws on the CPU (known from init on).
    bool software() const { return software_; }

private:
    Kind kind_ = Kind::None;
    bool software_ = false;
};

}  // namespace fw::gui
