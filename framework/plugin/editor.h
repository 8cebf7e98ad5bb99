#pragma once
// What a plug-in hands the GUI adapter: its persisted window record and two
// callbacks, both run on the GUI thread with the editor's own toolkit context
// current.

#include <cstdint>

#include "plugin/editor_window_state.h"
#include "plugin/param_setter.h"

struct ImGuiContext;

namespace fw {

struct EditorFrame {
    ImGuiContext& context;
    ParamSetter& setter;
    // Set by the update callback: draw the next frame after this long even
    // without input (0: only on input).
    uint64_t repaint_after_ns = 0;
};

class Editor {
public:
    virtual ~Editor() = default;
    virtual EditorWindowState& window_state() = 0;
    // The smallest window the editor's layout fits, in points.
    virtual WindowSize minimum_size() const = 0;
    // Each time the window opens: installs the theme.
    virtual void build(ImGuiContext& context) = 0;
    // Once per frame, between the toolkit's new-frame and render calls.
    virtual void update(EditorFrame& frame) = 0;
    // Whether Ctrl with `key` (a lower-case letter or a character such as
    // '+') would do something in the editor now; hosts that offer keys
    // first (VST3) keep the others for their own shortcuts.
    virtual bool takes_shortcut(char32_t key, bool shift) const {
        (void)key;
        (void)shift;
        return false;
    }
};

}  // namespace fw
