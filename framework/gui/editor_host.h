#pragma once
// The GUI adapter: joins one plug-in instance's `fw::Editor` to the toolkit
// and to a native window. Each adapter owns its own toolkit context (with its
// own font atlas and renderer state), made current around every call into the
// toolkit and restored afterwards, so instances in one host process never
// share one. Everything here runs on the host's GUI thread.
//
// Frames are drawn from `on_timer()`, which the format adapter calls from the
// host's timer (every 25 ms) and whenever `fd()` becomes readable. A host
// with no timer still gets a working editor through the descriptor: frames
// are then drawn on input and exposure only, never from another thread.
//
// Sizes given to and returned by the host are pixels: logical points times
// the scale factor (1.0 unless the host sets another).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/size_negotiation.h"
#include "gui/window_shell.h"
#include "plugin/editor.h"

struct ImGuiContext;

namespace fw::gui {

class EditorHost {
public:
    EditorHost(Editor& editor, ParamSetter& setter, std::string title = "Editor");
    ~EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // Asked when the editor wants another size (pixels). True: the host agrees
    // (and may call set_size itself). Unset: the adapter resizes on its own,
    // as for a top-level window.
    std::function<bool(WindowSize pixels)> request_host_resize;

    // Opens the window inside `parent` (0: a top-level window) at the stored
    // size, and calls the editor's build callback. False if no window opened.
    bool create(uintptr_t parent);
    // Closes the window; the editor and its window record live on.
    void destroy();
    bool is_open() const { return shell_ != nullptr; }

    WindowSize get_size() const;
    // Applies a size the host chose; false (nothing changed) below the
    // editor's minimum or beyond kMaxEditorExtent.
    bool set_size(WindowSize pixels);
    // The nearest size in pixels the editor accepts: at least its minimum, at
    // most kMaxEditorExtent.
    WindowSize adjust_size(WindowSize pixels) const;
    // The host's scale factor; false for a factor that is not positive.
    bool set_scale(double scale);
    double scale() const { return scale_; }
    void show();
    void hide();

    // Reads waiting input and draws a frame if one is due or input arrived.
    void on_timer();
    // The window connection's descriptor (-1 while closed).
    int fd() const;
    uintptr_t native_window() const;

    // Draws one frame now; false while closed.
    bool draw_frame();
    // Draws one frame and saves it as an RGBA PNG of the window's pixel size.
    bool save_png(const std::string& path);

    uint64_t frames_drawn() const { return frames_drawn_; }

private:
    using Clock = std::chrono::steady_clock;

    void apply(const ShellEvent& event);
    // The nearest size in points the editor accepts.
    WindowSize adjust_points(WindowSize points) const;
    bool frame_due(Clock::time_point now) const;
    void render_frame(std::vector<uint8_t>* capture);
    void negotiate_requested_size();
    void apply_size(WindowSize points);
    void rebuild_fonts();

    Editor& editor_;
    ParamSetter& setter_;
    std::string title_;
    std::unique_ptr<WindowShell> shell_;
    ImGuiContext* context_ = nullptr;
    double scale_ = 1.0;
    std::vector<ShellEvent> events_;
    Clock::time_point last_frame_{};
    std::optional<Clock::time_point> next_frame_;
    uint64_t frames_drawn_ = 0;
};

}  // namespace fw::gui
