#pragma once
// The toolkit's renderers behind one small interface: its OpenGL 3 renderer
// where the context has OpenGL 3.0 (GLSL 1.30), its OpenGL 2 renderer (fixed
// function) on older contexts down to 2.1, as remote desktops and old
// machines give. Every call needs the window's context current and the
// editor's toolkit context current.
//
// A software renderer pays for every pixel it fills: fills that later ones
// hide are left out (drop_hidden_fills), and where the window shell shows
// parts of a back buffer it keeps, only the parts that changed are drawn
// again (FrameDamage) and shown. A hardware driver draws each frame whole.

#include <string_view>

#include <vector>

#include "gui/frame_damage.h"
#include "gui/window_shell.h"

struct ImDrawData;

namespace fw::gui {

// Whether an OpenGL renderer string names one that draws on the CPU (Mesa's
// llvmpipe and softpipe, Microsoft's fallbacks).
bool is_software_renderer(std::string_view renderer);

class GlRenderer {
public:
    enum class Kind { None, OpenGL3, OpenGL2 };

    // Picks the renderer for the shell's context and makes its device
    // objects (the font texture included); false (and Kind::None) below
    // OpenGL 2.1.
    bool init(const WindowShell& shell);
    void shutdown();
    // Where the context cannot be made current any more: its GL objects go
    // with the context, and the renderer is left behind unused.
    void abandon();
    // Draws the frame into the window's back buffer over a `background`
    // fill (0xRRGGBB), and returns the parts drawn: where draws_changes(),
    // only what changed since the last frame drawn (restricting `data` to
    // it), otherwise the whole window.
    const std::vector<PixelRect>& render(ImDrawData& data, WindowSize pixels, uint32_t background);
    // After the font atlas changed.
    void rebuild_fonts();
    Kind kind() const { return kind_; }
    // The context draws on the CPU (known from init on).
    bool software() const { return software_; }
    // Frames are drawn as changes into a back buffer kept between them: the
    // shell then shows only the parts render() returns.
    bool draws_changes() const { return draws_changes_; }

private:
    const std::vector<PixelRect>& render_whole(ImDrawData& data, WindowSize pixels);
    void draw(ImDrawData& data);

    Kind kind_ = Kind::None;
    bool software_ = false;
    bool draws_changes_ = false;
    FrameDamage damage_;
    std::vector<PixelRect> whole_;
    uint32_t background_ = 0;
};

}  // namespace fw::gui
