#include "gui/editor_host.h"

#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <cfloat>
#include <cmath>

#include "gui/fonts.h"
#include "gui/png_file.h"

namespace fw::gui {

namespace {

// A host timer that fires a little before the frame is due still draws it,
// so a 25 ms timer gives 25 ms frames rather than every other tick.
constexpr auto kTimerSlack = std::chrono::milliseconds(5);
// The toolkit needs time to move on between frames, however close together.
constexpr float kMinimumFrameSeconds = 1e-4f;
constexpr float kFirstFrameSeconds = 1.0f / 40.0f;

static_assert(int(Key::Count) == ImGuiKey_COUNT, "Key mirrors the toolkit's key list");

// Makes one context current for a scope and puts the caller's back after.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ImGuiContext* previous_;
};

// The pointer went to another window mid-press: the release will never come,
// so every button is let go. The pointer leaves too, so the widget under it
// ends its drag without taking the release for a click. (Losing the keyboard
// focus alone keeps the pointer: its release still arrives.)
void release_buttons(ImGuiIO& io) {
    bool any_held = false;
    for (bool& down : io.MouseDown) {
        any_held |= down;
        down = false;
    }
    if (any_held) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

bool carries_modifiers(ShellEvent::Kind kind) {
    using K = ShellEvent::Kind;
    return kind == K::PointerMove || kind == K::Button || kind == K::Wheel || kind == K::KeyChange ||
           kind == K::Modifiers || kind == K::Text;
}

// The toolkit sees input as state per frame: a button or key that changes
// twice between frames (a quick click) would be lost, so such input waits
// for a frame in between. Pointer moves wait too after a button change, so
// a press lands where it happened.
class InputBatch {
public:
    bool needs_frame_before(const ShellEvent& e) const {
        using K = ShellEvent::Kind;
        if (e.kind == K::Button || e.kind == K::PointerMove) return buttons_changed_;
        if (e.kind == K::KeyChange) return (keys_changed_ & key_bit(e.key)) != 0;
        // A loss lets go of what it covers: a change just before it gets its frame first.
        if (e.kind == K::FocusLost) return keys_changed_ != 0;
        if (e.kind == K::CaptureLost) return buttons_changed_;
        return false;
    }
    void note(const ShellEvent& e) {
        if (e.kind == ShellEvent::Kind::Button || e.kind == ShellEvent::Kind::CaptureLost) buttons_changed_ = true;
        if (e.kind == ShellEvent::Kind::KeyChange) keys_changed_ |= key_bit(e.key);
    }
    void clear() { *this = {}; }

private:
    static uint32_t key_bit(Key key) { return 1u << unsigned(key); }
    bool buttons_changed_ = false;
    uint32_t keys_changed_ = 0;
};

}  // namespace

EditorHost::EditorHost(Editor& editor, ParamSetter& setter, std::string title)
    : editor_(editor), setter_(setter), title_(std::move(title)) {}

EditorHost::~EditorHost() { destroy(); }

bool EditorHost::create(uintptr_t parent) {
    if (shell_) return false;
    EditorWindowState& state = editor_.window_state();
    // A restored record smaller than the minimum opens at the minimum.
    const WindowSize points = adjust_points(state.size());
    state.set_size(points);
    shell_ = open_window_shell(parent, to_pixels(points, scale_), title_.c_str());
    if (!shell_) return false;

    context_ = ImGui::CreateContext();
    ContextScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the editor keeps nothing in files
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    io.BackendPlatformName = "fw_gui";
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    load_fonts(*io.Fonts, float(scale_));

    bool renderer_ready = false;
    if (shell_->begin_drawing()) {
        renderer_ready = ImGui_ImplOpenGL3_Init(shell_->glsl_version());
        shell_->end_drawing(false);
    }
    if (!renderer_ready) {
        ImGui::DestroyContext(context_);
        context_ = nullptr;
        shell_.reset();
        return false;
    }
    editor_.build(*context_);
    shell_->set_wake([this] { on_timer(); });
    state.open = true;
    frames_drawn_ = 0;
    draw_frame();
    return true;
}

void EditorHost::destroy() {
    if (!shell_) return;
    {
        ContextScope scope(context_);
        // Without a window (the host destroyed its own first) the GL objects
        // go with the GL context; the renderer's memory is freed either way.
        const bool current = shell_->still_exists() && shell_->begin_drawing();
        ImGui_ImplOpenGL3_Shutdown();
        if (current) shell_->end_drawing(false);
    }
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    shell_.reset();
    next_frame_.reset();
    editor_.window_state().open = false;
}

WindowSize EditorHost::get_size() const {
    return shell_ ? shell_->size() : to_pixels(editor_.window_state().size(), scale_);
}

WindowSize EditorHost::adjust_size(WindowSize pixels) const {
    return fw::gui::adjust_size(pixels, to_pixels(editor_.minimum_size(), scale_));
}

WindowSize EditorHost::adjust_points(WindowSize points) const {
    return fw::gui::adjust_size(points, editor_.minimum_size());
}

bool EditorHost::set_size(WindowSize pixels) {
    if (adjust_size(pixels) != pixels) return false;
    editor_.window_state().set_size(adjust_points(to_points(pixels, scale_)));
    if (shell_) shell_->resize(pixels);
    return true;
}

bool EditorHost::set_scale(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
    if (scale == scale_) return true;
    scale_ = scale;
    if (shell_) {
        rebuild_fonts();
        shell_->resize(to_pixels(editor_.window_state().size(), scale_));
    }
    return true;
}

void EditorHost::show() {
    if (shell_) shell_->set_visible(true);
}

void EditorHost::hide() {
    if (shell_) shell_->set_visible(false);
}

int EditorHost::fd() const { return shell_ ? shell_->event_fd() : -1; }

uintptr_t EditorHost::native_window() const { return shell_ ? shell_->native_window() : 0; }

void EditorHost::on_timer() {
    if (!shell_) return;
    ContextScope scope(context_);
    events_.clear();
    shell_->poll_events(events_);
    InputBatch batch;
    for (const ShellEvent& event : events_) {
        if (batch.needs_frame_before(event)) {
            draw_frame();
            batch.clear();
        }
        apply(event);
        batch.note(event);
    }
    // Every event (input, exposure, a new size) is worth a frame.
    if (!events_.empty() || frame_due(Clock::now())) draw_frame();
}

bool EditorHost::frame_due(Clock::time_point now) const {
    return next_frame_.has_value() && now + kTimerSlack >= *next_frame_;
}

void EditorHost::apply(const ShellEvent& e) {
    ImGuiIO& io = ImGui::GetIO();
    const auto to_point = [this](float x, float y) { return ImVec2(float(x / scale_), float(y / scale_)); };
    using K = ShellEvent::Kind;
    switch (e.kind) {
        case K::PointerMove:
            io.MousePos = to_point(e.x, e.y);
            break;
        case K::PointerLeave:
            io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            break;
        case K::Button:
            io.MousePos = to_point(e.x, e.y);
            io.MouseDown[int(e.button)] = e.down;
            break;
        case K::Wheel:
            io.MouseWheel += e.y;
            io.MouseWheelH += e.x;
            break;
        case K::KeyChange:
            io.KeysDown[int(e.key)] = e.down;
            break;
        case K::Text:
            io.AddInputCharacter(e.codepoint);
            break;
        case K::FocusLost:
            for (int key = 0; key < int(Key::Count); ++key) io.KeysDown[key] = false;
            io.KeyShift = io.KeyCtrl = io.KeyAlt = false;
            break;
        case K::CaptureLost:
            release_buttons(io);
            break;
        case K::Resize:
            // The window was resized from outside (a window manager, a host).
            editor_.window_state().set_size(adjust_points(to_points(e.size, scale_)));
            break;
        case K::Modifiers:
        case K::Exposed:
            break;
    }
    if (carries_modifiers(e.kind)) {
        io.KeyShift = e.modifiers.shift;
        io.KeyCtrl = e.modifiers.ctrl;
        io.KeyAlt = e.modifiers.alt;
    }
}

bool EditorHost::draw_frame() {
    if (!shell_) return false;
    ContextScope scope(context_);
    if (!shell_->begin_drawing()) return false;
    render_frame(nullptr);
    shell_->end_drawing(true);
    negotiate_requested_size();
    return true;
}

bool EditorHost::save_png(const std::string& path) {
    if (!shell_) return false;
    std::vector<uint8_t> pixels;
    WindowSize size{};
    {
        ContextScope scope(context_);
        if (!shell_->begin_drawing()) return false;
        size = shell_->size();
        render_frame(&pixels);
        shell_->end_drawing(true);
        negotiate_requested_size();
    }
    return write_png(path, size, pixels);
}

void EditorHost::render_frame(std::vector<uint8_t>* capture) {
    ImGuiIO& io = ImGui::GetIO();
    const Clock::time_point now = Clock::now();
    const float elapsed = std::chrono::duration<float>(now - last_frame_).count();
    io.DeltaTime = frames_drawn_ == 0 ? kFirstFrameSeconds : std::max(elapsed, kMinimumFrameSeconds);
    last_frame_ = now;
    const WindowSize pixels = shell_->size();
    io.DisplaySize = ImVec2(float(pixels.width / scale_), float(pixels.height / scale_));
    io.DisplayFramebufferScale = ImVec2(float(scale_), float(scale_));

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    EditorFrame frame{*context_, setter_};
    editor_.update(frame);
    ImGui::Render();

    glViewport(0, 0, GLsizei(pixels.width), GLsizei(pixels.height));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (capture != nullptr) {
        capture->resize(size_t(pixels.width) * pixels.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, GLsizei(pixels.width), GLsizei(pixels.height), GL_RGBA, GL_UNSIGNED_BYTE,
                     capture->data());
    }
    io.MouseWheel = io.MouseWheelH = 0.0f;
    next_frame_.reset();
    if (frame.repaint_after_ns != 0) next_frame_ = now + std::chrono::nanoseconds(frame.repaint_after_ns);
    ++frames_drawn_;
}

void EditorHost::negotiate_requested_size() {
    EditorWindowState& state = editor_.window_state();
    if (!state.requested_size) return;
    const WindowSize wanted = adjust_points(*state.requested_size);
    state.requested_size.reset();
    if (wanted == state.size()) return;
    if (request_host_resize && !request_host_resize(to_pixels(wanted, scale_))) return;
    state.set_size(wanted);
    if (shell_) shell_->resize(to_pixels(wanted, scale_));
}

void EditorHost::rebuild_fonts() {
    ContextScope scope(context_);
    if (!shell_->begin_drawing()) return;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    load_fonts(*io.Fonts, float(scale_));
    ImGui_ImplOpenGL3_CreateFontsTexture();
    shell_->end_drawing(false);
}

}  // namespace fw::gui
