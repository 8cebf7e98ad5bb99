#include "gui/editor_host.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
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
static_assert(int(PointerShape::Count) == ImGuiMouseCursor_COUNT, "PointerShape mirrors the toolkit's cursors");

// The toolkit's background colour as the window's fill: 0xRRGGBB.
uint32_t rgb_of(const ImVec4& colour) {
    const auto channel = [](float value) { return uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    return (channel(colour.x) << 16) | (channel(colour.y) << 8) | channel(colour.z);
}

PointerShape shape_of(ImGuiMouseCursor cursor) {
    // No cursor at all (the toolkit draws its own) is never asked for here.
    if (cursor < 0 || cursor >= ImGuiMouseCursor_COUNT) return PointerShape::Arrow;
    return PointerShape(cursor);
}

// The keys the toolkit's keyboard navigation moves the focus with, and
// those it activates and cancels with.
bool is_focus_moving_key(Key key) {
    return key == Key::Tab || key == Key::Left || key == Key::Right || key == Key::Up || key == Key::Down;
}

bool is_activating_key(Key key) {
    return key == Key::Space || key == Key::Enter || key == Key::KeypadEnter || key == Key::Escape;
}

// Keys an editor may act on with the focus outline showing: a focused
// control's default.
bool is_focused_control_key(Key key) { return key == Key::Home || key == Key::End || key == Key::Delete; }

// What the editor is asked about for Ctrl with a key: the letters the
// toolkit has keys for by their letter, other keys by the character they
// type (the toolkit has no keys for '+' or '-'); 0 for none.
char32_t shortcut_of(std::optional<Key> key, uint32_t character) {
    if (!key) return character;
    if (*key == Key::Z) return U'z';
    if (*key == Key::Y) return U'y';
    return 0;
}

bool is_typed_character(uint32_t character) { return character >= 0x20 && character != 0x7F; }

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
    const Clock::time_point started = Clock::now();
    EditorWindowState& state = editor_.window_state();
    zoom_ = state.zoom();
    // A restored record smaller than the minimum opens at the minimum.
    const WindowSize points = adjust_points(state.size());
    state.set_size(points);

    context_ = ImGui::CreateContext();
    ContextScope scope(context_);
    configure_toolkit();
    editor_.build(*context_);
    // The window is filled with the theme's background from its creation.
    const uint32_t background = rgb_of(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
    shell_ = open_window_shell(parent, to_pixels(points, scale_), title_.c_str(), background);
    if (!shell_) {
        ImGui::DestroyContext(context_);
        context_ = nullptr;
        return false;
    }
    window_lost_ = false;
    on_screen_.forget();
    start_renderer();
    shell_->set_wake([this] { on_timer(); });
    state.open = true;
    frames_drawn_ = frames_presented_ = 0;
    show_first_frame();
    open_duration_ = Clock::now() - started;
    return true;
}

void EditorHost::configure_toolkit() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the editor keeps nothing in files
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.BackendPlatformName = "fw_gui";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    load_fonts(*io.Fonts, float(pixels_per_point()));
}

// Without a renderer the window shows the plain message; audio and the
// host's parameters are untouched either way.
void EditorHost::start_renderer() {
    if (!shell_->begin_drawing()) return;
    renderer_.init(shell_->gl_version());
    shell_->end_drawing(false);
}

// The window is mapped only once a complete frame is ready: the toolkit
// hides an auto-sized area (the control card) in its first frame while it
// measures it, so that frame is built unseen first. The complete frame is
// rendered right after mapping (a window shows nothing drawn before it was
// mapped), before the host's loop runs again; until then the window shows
// the theme's background.
void EditorHost::show_first_frame() {
    if (!shows_message()) {
        build_frame();
        build_frame();
        on_screen_.take(*ImGui::GetDrawData());
    }
    shell_->set_visible(true);
    visible_ = true;
    if (shows_message()) {
        shell_->draw_message(kNoOpenGlMessage);
    } else {
        present_frame(nullptr);
    }
    check_window_lost();
}

void EditorHost::destroy() {
    if (!shell_) return;
    {
        ContextScope scope(context_);
        release_renderer();
    }
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    shell_.reset();
    next_frame_.reset();
    editor_.window_state().open = false;
}

// The renderer's GL objects are freed in its own context, never in whatever
// context the host has current.
void EditorHost::release_renderer() {
    if (renderer_.kind() == GlRenderer::Kind::None) return;
    if (shell_->begin_release()) {
        renderer_.shutdown();
        shell_->end_drawing(false);
    } else {
        renderer_.abandon();
    }
}

bool EditorHost::check_window_lost() {
    if (window_lost_) return true;
    if (!shell_ || !shell_->is_gone()) return false;
    window_lost_ = true;
    next_frame_.reset();
    ContextScope scope(context_);
    release_renderer();
    return true;
}

WindowSize EditorHost::get_size() const {
    return shell_ ? shell_->size() : to_pixels(editor_.window_state().size(), scale_);
}

WindowSize EditorHost::adjust_size(WindowSize pixels) const {
    return fw::gui::adjust_size(pixels, to_pixels(zoomed_minimum(), scale_));
}

WindowSize EditorHost::adjust_points(WindowSize points) const {
    return fw::gui::adjust_size(points, zoomed_minimum());
}

bool EditorHost::set_size(WindowSize pixels) {
    if (adjust_size(pixels) != pixels) return false;
    editor_.window_state().set_size(adjust_points(to_points(pixels, scale_)));
    if (shell_ && !check_window_lost()) {
        shell_->resize(pixels);
        on_screen_.forget();
        check_window_lost();
    }
    return true;
}

bool EditorHost::set_scale(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
    scale = std::clamp(scale, kLowestScale, kHighestScale);
    if (scale == scale_) return true;
    scale_ = scale;
    if (shell_ && !check_window_lost()) {
        rebuild_fonts();
        shell_->resize(to_pixels(editor_.window_state().size(), scale_));
        on_screen_.forget();
        check_window_lost();
    }
    return true;
}

// A window mapped again shows its background until it is drawn again.
void EditorHost::show() {
    if (!shell_ || check_window_lost()) return;
    shell_->set_visible(true);
    visible_ = true;
    on_screen_.forget();
    check_window_lost();
}

void EditorHost::hide() {
    if (!shell_ || check_window_lost()) return;
    shell_->set_visible(false);
    visible_ = false;
    check_window_lost();
}

int EditorHost::fd() const { return shell_ ? shell_->event_fd() : -1; }

uintptr_t EditorHost::native_window() const { return shell_ ? shell_->native_window() : 0; }

void EditorHost::on_timer() {
    if (!shell_ || check_window_lost()) return;
    ContextScope scope(context_);
    events_.clear();
    shell_->poll_events(events_);
    if (shows_message()) {
        const bool exposed = std::any_of(events_.begin(), events_.end(), [](const ShellEvent& e) {
            return e.kind == ShellEvent::Kind::Exposed || e.kind == ShellEvent::Kind::Resize;
        });
        if (exposed) shell_->draw_message(kNoOpenGlMessage);
        check_window_lost();
        return;
    }
    InputBatch batch;
    for (const ShellEvent& event : events_) {
        if (batch.needs_frame_before(event)) {
            draw_frame();
            batch.clear();
        }
        apply(event);
        batch.note(event);
    }
    // Every event (input, exposure, a new size) is worth a frame, shown at
    // once; a frame that is only due is shown at the renderer's pace.
    if (!events_.empty()) {
        draw_frame();
    } else if (frame_due(Clock::now())) {
        draw_frame(Pace::RendererBound);
    }
}

bool EditorHost::host_key(std::optional<Key> key, uint32_t character, bool down, Modifiers modifiers) {
    if (!shell_ || shows_message() || check_window_lost()) return false;
    ContextScope scope(context_);
    const ImGuiIO& io = ImGui::GetIO();
    const bool typing = io.WantTextInput;
    bool used = false;
    const char32_t shortcut = modifiers.ctrl ? shortcut_of(key, character) : 0;
    const bool editor_shortcut = io.NavActive && shortcut != 0 && editor_.takes_shortcut(shortcut, modifiers.shift);
    if (key) {
        // The release of a key the editor took is its too, whatever changed since.
        const bool held_here = !down && io.KeysDown[int(*key)];
        used = typing || held_here || editor_shortcut || (io.NavActive && is_focus_moving_key(*key)) ||
               (io.NavVisible && (is_focus_moving_key(*key) || is_activating_key(*key) || is_focused_control_key(*key)));
    } else {
        used = (typing && is_typed_character(character)) || editor_shortcut;
    }
    if (!used) return false;
    if (key) apply({.kind = ShellEvent::Kind::KeyChange, .modifiers = modifiers, .down = down, .key = *key});
    if (down && (typing || !key) && is_typed_character(character))
        apply({.kind = ShellEvent::Kind::Text, .modifiers = modifiers, .codepoint = character});
    // A press and its release before the next frame would cancel out.
    draw_frame();
    return true;
}

bool EditorHost::frame_due(Clock::time_point now) const {
    return next_frame_.has_value() && now + kTimerSlack >= *next_frame_;
}

void EditorHost::apply(const ShellEvent& e) {
    ImGuiIO& io = ImGui::GetIO();
    const double ppp = pixels_per_point();
    const auto to_point = [ppp](float x, float y) { return ImVec2(float(x / ppp), float(y / ppp)); };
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
            on_screen_.forget();
            break;
        case K::Exposed:
            on_screen_.forget();
            break;
        case K::Modifiers:
            break;
    }
    if (carries_modifiers(e.kind)) {
        io.KeyShift = e.modifiers.shift;
        io.KeyCtrl = e.modifiers.ctrl;
        io.KeyAlt = e.modifiers.alt;
    }
}

bool EditorHost::draw_frame() { return draw_frame(Pace::AtOnce); }

bool EditorHost::draw_frame(Pace pace) {
    if (!shell_ || check_window_lost()) return false;
    ContextScope scope(context_);
    if (shows_message()) {
        shell_->draw_message(kNoOpenGlMessage);
        return !check_window_lost();
    }
    build_frame();
    bool drawn = true;
    // A hidden window shows nothing: its frames are built, not rendered.
    if (on_screen_.take(*ImGui::GetDrawData()) && visible_) {
        if (pace == Pace::AtOnce || pacer_.may_present(Clock::now())) {
            drawn = present_frame(nullptr);
        } else {
            on_screen_.forget();  // not shown: the next frame is
        }
    }
    negotiate_requested_size();
    return drawn && !check_window_lost();
}

bool EditorHost::save_png(const std::string& path) {
    if (!shell_ || shows_message() || check_window_lost()) return false;
    std::vector<uint8_t> pixels;
    WindowSize size{};
    {
        ContextScope scope(context_);
        build_frame();
        on_screen_.take(*ImGui::GetDrawData());
        size = shell_->size();
        if (!present_frame(&pixels)) return false;
        negotiate_requested_size();
    }
    return write_png(path, size, pixels);
}

void EditorHost::build_frame() {
    ImGuiIO& io = ImGui::GetIO();
    const Clock::time_point now = Clock::now();
    const float elapsed = std::chrono::duration<float>(now - last_frame_).count();
    io.DeltaTime = frames_drawn_ == 0 ? kFirstFrameSeconds : std::max(elapsed, kMinimumFrameSeconds);
    last_frame_ = now;
    follow_zoom();
    const WindowSize pixels = shell_->size();
    const double ppp = pixels_per_point();
    io.DisplaySize = ImVec2(float(pixels.width / ppp), float(pixels.height / ppp));
    io.DisplayFramebufferScale = ImVec2(float(ppp), float(ppp));

    ImGui::NewFrame();
    EditorFrame frame{*context_, setter_};
    editor_.update(frame);
    ImGui::Render();
    io.MouseWheel = io.MouseWheelH = 0.0f;
    next_frame_.reset();
    if (frame.repaint_after_ns != 0) next_frame_ = now + std::chrono::nanoseconds(frame.repaint_after_ns);
    ++frames_drawn_;
    follow_toolkit_requests();
}

// What the toolkit asks of the window after a frame: the pointer's shape,
// and the keyboard focus while a text field is open.
void EditorHost::follow_toolkit_requests() {
    shell_->set_pointer_shape(shape_of(ImGui::GetMouseCursor()));
    shell_->set_text_input(ImGui::GetIO().WantTextInput);
}

bool EditorHost::present_frame(std::vector<uint8_t>* capture) {
    const double cpu_before = process_cpu_seconds();
    if (!shell_->begin_drawing()) {
        on_screen_.forget();
        return false;
    }
    const WindowSize pixels = shell_->size();
    glViewport(0, 0, GLsizei(pixels.width), GLsizei(pixels.height));
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer_.render(*ImGui::GetDrawData());
    if (capture != nullptr) {
        capture->resize(size_t(pixels.width) * pixels.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, GLsizei(pixels.width), GLsizei(pixels.height), GL_RGBA, GL_UNSIGNED_BYTE,
                     capture->data());
    }
    shell_->end_drawing(true);
    ++frames_presented_;
    pacer_.presented(Clock::now(), process_cpu_seconds() - cpu_before);
    return true;
}

void EditorHost::negotiate_requested_size() {
    EditorWindowState& state = editor_.window_state();
    if (!state.requested_size) return;
    const WindowSize wanted = adjust_points(*state.requested_size);
    state.requested_size.reset();
    if (wanted == state.size()) return;
    if (request_host_resize && !request_host_resize(to_pixels(wanted, scale_))) return;
    state.set_size(wanted);
    if (shell_) {
        shell_->resize(to_pixels(wanted, scale_));
        on_screen_.forget();
    }
}

// A zoom the editor chose takes effect before the next frame: fonts at the
// new density, and a window grown to the zoomed minimum where it is smaller.
void EditorHost::follow_zoom() {
    EditorWindowState& state = editor_.window_state();
    if (state.zoom() == zoom_) return;
    zoom_ = state.zoom();
    rebuild_fonts();
    on_screen_.forget();
    const WindowSize fitted = adjust_points(state.size());
    if (fitted != state.size()) state.requested_size = fitted;
}

WindowSize EditorHost::zoomed_minimum() const {
    return to_pixels(editor_.minimum_size(), editor_.window_state().zoom());
}

void EditorHost::rebuild_fonts() {
    ContextScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    load_fonts(*io.Fonts, float(pixels_per_point()));
    if (renderer_.kind() == GlRenderer::Kind::None || !shell_->begin_drawing()) return;
    renderer_.rebuild_fonts();
    shell_->end_drawing(false);
}

}  // namespace fw::gui
