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
// the scale factor (1.0 unless the host sets another, kept within
// kLowestScale to kHighestScale). The editor's zoom (its window record's)
// scales the toolkit's points on top of that, and its minimum size with them.
//
// A frame is built on every tick, but rendered and shown only when what it
// would draw differs from what the window shows (or the window was exposed,
// resized or rescaled): a still editor costs its frame build alone. Frames
// that only time moved are shown at the renderer's pace (RenderPacer).
//
// A window its host destroyed (with the host's own) is "gone": the adapter
// stops drawing, frees its renderer, and says so through window_lost(); the
// format adapter then tells the host where the format allows.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/draw_data_snapshot.h"
#include "gui/gl_renderer.h"
#include "gui/render_pacer.h"
#include "gui/size_negotiation.h"
#include "gui/window_shell.h"
#include "plugin/editor.h"

struct ImGuiContext;

namespace fw::gui {

// The host's scale factors the editor follows; others are brought into this
// range, so the window and the toolkit's buffers stay of sane sizes.
inline constexpr double kLowestScale = 0.25;
inline constexpr double kHighestScale = 8.0;

// Shown in place of the editor where no OpenGL context can draw it.
inline constexpr const char* kNoOpenGlMessage =
    "The editor needs OpenGL 2.1 or newer; all parameters stay available in the host";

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
    // The host's scale factor, brought into kLowestScale..kHighestScale;
    // false (nothing changed) for a factor that is not a positive number.
    bool set_scale(double scale);
    double scale() const { return scale_; }
    void show();
    void hide();

    // Reads waiting input and draws a frame if one is due or input arrived.
    void on_timer();
    // A key the host passed on (VST3 hosts do): true when the editor used it,
    // false to leave it to the host's own shortcuts. The editor uses every
    // key while a text field is open; otherwise the arrows, Tab and the Ctrl
    // shortcuts the editor takes now (Editor::takes_shortcut) while one of
    // its areas has the toolkit's focus, and Space, Enter, Escape, Home, End
    // and Delete only while the focus outline shows.
    bool host_key(std::optional<Key> key, uint32_t character, bool down, Modifiers modifiers);
    // The window connection's descriptor (-1 while closed).
    int fd() const;
    uintptr_t native_window() const;

    // Builds one frame now, and shows it if it differs from the window's;
    // false while closed or when nothing could be drawn.
    bool draw_frame();
    // Draws one frame and saves it as an RGBA PNG of the window's pixel size.
    bool save_png(const std::string& path);

    // Frames the editor built, and those rendered and shown.
    uint64_t frames_drawn() const { return frames_drawn_; }
    uint64_t frames_presented() const { return frames_presented_; }
    // The window is gone (its host destroyed it); only destroy() is left to do.
    bool window_lost() const { return window_lost_; }
    // The window shows kNoOpenGlMessage instead of the editor.
    bool shows_message() const { return shell_ && renderer_.kind() == GlRenderer::Kind::None; }
    // From create() to the first complete frame on screen.
    std::chrono::nanoseconds open_duration() const { return open_duration_; }

private:
    using Clock = std::chrono::steady_clock;

    // Whether a changed frame is shown at once or at the renderer's pace.
    enum class Pace { AtOnce, RendererBound };
    bool draw_frame(Pace pace);
    void configure_toolkit();
    void start_renderer();
    void show_first_frame();
    void apply(const ShellEvent& event);
    // The nearest size in points the editor accepts.
    WindowSize adjust_points(WindowSize points) const;
    bool frame_due(Clock::time_point now) const;
    // Runs the editor's update for one frame; its draw data is the toolkit's.
    void build_frame();
    // Renders the last built frame (and reads it back into `capture`).
    bool present_frame(std::vector<uint8_t>* capture);
    void follow_toolkit_requests();
    void negotiate_requested_size();
    void rebuild_fonts();
    void follow_zoom();
    // The editor's minimum at its window record's zoom, in logical points.
    WindowSize zoomed_minimum() const;
    // Toolkit points to the window's pixels.
    double pixels_per_point() const { return scale_ * zoom_; }
    void release_renderer();
    // Notices a window that went away; true when it is gone.
    bool check_window_lost();

    Editor& editor_;
    ParamSetter& setter_;
    std::string title_;
    std::unique_ptr<WindowShell> shell_;
    ImGuiContext* context_ = nullptr;
    double scale_ = 1.0;
    double zoom_ = 1.0;  // the window record's zoom the fonts are baked for
    std::vector<ShellEvent> events_;
    Clock::time_point last_frame_{};
    std::optional<Clock::time_point> next_frame_;
    GlRenderer renderer_;
    DrawDataSnapshot on_screen_;
    RenderPacer pacer_;
    uint64_t frames_drawn_ = 0;
    uint64_t frames_presented_ = 0;
    bool window_lost_ = false;
    bool visible_ = false;
    std::chrono::nanoseconds open_duration_{0};
};

}  // namespace fw::gui
