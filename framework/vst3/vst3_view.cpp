#include "vst3/vst3_view.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "gui/size_negotiation.h"
#include "plugin/guarded.h"
#include "plugin/plugin.h"
#include "vst3/vst3_component.h"

namespace fw {
namespace {

using namespace vst3;

#if defined(_WIN32)
constexpr FIDString kPlatformType = kPlatformTypeHWND;
#else
constexpr FIDString kPlatformType = kPlatformTypeX11EmbedWindowID;
#endif

bool is_our_platform(FIDString type) { return type != nullptr && std::strcmp(type, kPlatformType) == 0; }

ViewRect rect_of(WindowSize size) { return {0, 0, int32(size.width), int32(size.height)}; }

// A rectangle's size; nullopt when it is empty or inverted.
std::optional<WindowSize> size_of(const ViewRect& rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return std::nullopt;
    return WindowSize{uint32_t(rect.right - rect.left), uint32_t(rect.bottom - rect.top)};
}

std::optional<gui::Key> key_of(int16 key_code, char16 character) {
    using gui::Key;
    switch (key_code) {
        case KEY_BACK: return Key::Backspace;
        case KEY_TAB: return Key::Tab;
        case KEY_RETURN: return Key::Enter;
        case KEY_ENTER: return Key::KeypadEnter;
        case KEY_ESCAPE: return Key::Escape;
        case KEY_SPACE: return Key::Space;
        case KEY_END: return Key::End;
        case KEY_HOME: return Key::Home;
        case KEY_LEFT: return Key::Left;
        case KEY_UP: return Key::Up;
        case KEY_RIGHT: return Key::Right;
        case KEY_DOWN: return Key::Down;
        case KEY_PAGEUP: return Key::PageUp;
        case KEY_PAGEDOWN: return Key::PageDown;
        case KEY_INSERT: return Key::Insert;
        case KEY_DELETE: return Key::Delete;
        default: break;
    }
    // Space as a plain character, and the letters of the text fields'
    // shortcuts (select all, copy, paste, undo).
    switch (character) {
        case u' ': return Key::Space;
        case u'a': case u'A': return Key::A;
        case u'c': case u'C': return Key::C;
        case u'v': case u'V': return Key::V;
        case u'x': case u'X': return Key::X;
        case u'y': case u'Y': return Key::Y;
        case u'z': case u'Z': return Key::Z;
        default: return std::nullopt;
    }
}

// The command bit is Ctrl outside macOS; the control bit is the Windows key there.
gui::Modifiers modifiers_of(int16 bits) {
    return {.shift = (bits & kShiftKey) != 0, .ctrl = (bits & kCommandKey) != 0, .alt = (bits & kAlternateKey) != 0};
}

// View calls must not throw back into the host.
template <typename Call>
tresult guarded_call(Call call) noexcept {
    return fw::guarded(call, tresult{kInternalError});
}

}  // namespace

Vst3View::Vst3View(Vst3Component& component)
    : component_(component), window_(*component.editor(), component.param_setter(), std::string(plugin_info().name)) {
    component_.addRef();
    window_.request_host_resize = [this](WindowSize pixels) { return request_host_resize(pixels); };
}

Vst3View::~Vst3View() {
    close_window();
    component_.view_released();
    component_.release();
}

// ---- FUnknown ----------------------------------------------------------------

tresult Vst3View::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid) return kNoInterface;
    if (same_uid(iid, FUnknown::iid) || same_uid(iid, IPlugView::iid))
        *obj = static_cast<IPlugView*>(this);
    else if (same_uid(iid, IPlugViewContentScaleSupport::iid))
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    else if (same_uid(iid, linux_ui::ITimerHandler::iid))
        *obj = static_cast<linux_ui::ITimerHandler*>(this);
    else if (same_uid(iid, linux_ui::IEventHandler::iid))
        *obj = static_cast<linux_ui::IEventHandler*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 Vst3View::addRef() { return ref_count_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Vst3View::release() {
    const uint32 left = ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// ---- IPlugView -----------------------------------------------------------------

tresult Vst3View::isPlatformTypeSupported(FIDString type) {
    return is_our_platform(type) ? kResultTrue : kResultFalse;
}

tresult Vst3View::attached(void* parent, FIDString type) {
    if (!parent || !is_our_platform(type)) return kInvalidArgument;
    if (is_attached()) return kResultFalse;
    return guarded_call([&] {
        if (!window_.create(reinterpret_cast<uintptr_t>(parent))) return kResultFalse;
        start_frame_sources();
        return kResultOk;
    });
}

tresult Vst3View::removed() {
    if (!is_attached()) return kResultFalse;
    close_window();
    return kResultOk;
}

// A drag cut short by the closing window still ends for the host.
void Vst3View::close_window() {
    component_.param_setter().end_open_gestures();
    stop_frame_sources();
    window_.destroy();
}

tresult Vst3View::onKeyDown(char16 key, int16 key_code, int16 modifiers) {
    return host_key(key, key_code, modifiers, true);
}

tresult Vst3View::onKeyUp(char16 key, int16 key_code, int16 modifiers) {
    return host_key(key, key_code, modifiers, false);
}

tresult Vst3View::host_key(char16 key, int16 key_code, int16 modifiers, bool down) {
    if (!is_attached()) return kResultFalse;
    return guarded_call([&] {
        // A letter without Ctrl is only a character: as a key it serves the
        // text fields' shortcuts alone.
        const gui::Modifiers held = modifiers_of(modifiers);
        std::optional<gui::Key> named = key_of(key_code, key);
        const bool letter = named && *named >= gui::Key::A && *named <= gui::Key::Z;
        if (letter && !held.ctrl) named.reset();
        const uint32_t character = key_code == 0 ? uint32_t(key) : 0;
        return window_.host_key(named, character, down, held) ? kResultTrue : kResultFalse;
    });
}

tresult Vst3View::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = rect_of(window_.get_size());
    return kResultOk;
}

// The host has resized its frame: the editor follows, never below its minimum.
tresult Vst3View::onSize(ViewRect* new_size) {
    const std::optional<WindowSize> wanted = new_size ? size_of(*new_size) : std::nullopt;
    if (!wanted) return kInvalidArgument;
    return guarded_call([&] {
        const WindowSize accepted = window_.adjust_size(*wanted);
        window_.set_size(accepted);
        window_.draw_frame();
        return accepted == *wanted ? kResultTrue : kResultFalse;
    });
}

tresult Vst3View::setFrame(IPlugFrame* frame) {
    if (frame == frame_) return kResultOk;
    stop_frame_sources();
    frame_ = frame;
    if (is_attached()) start_frame_sources();
    return kResultOk;
}

tresult Vst3View::canResize() { return gui::can_resize() ? kResultTrue : kResultFalse; }

tresult Vst3View::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    const WindowSize wanted{uint32_t(std::max(rect->right - rect->left, int32{0})),
                            uint32_t(std::max(rect->bottom - rect->top, int32{0}))};
    const WindowSize accepted = window_.adjust_size(wanted);
    rect->right = rect->left + int32(accepted.width);
    rect->bottom = rect->top + int32(accepted.height);
    return kResultTrue;
}

// ---- IPlugViewContentScaleSupport ------------------------------------------------

// The window system counts physical pixels: the factor scales the editor's
// points to them, and an open editor asks its frame for the new pixel size.
tresult Vst3View::setContentScaleFactor(ScaleFactor factor) {
    return guarded_call([&] {
        if (!window_.set_scale(double(factor))) return kResultFalse;
        if (is_attached() && frame_) {
            ViewRect rect = rect_of(window_.get_size());
            frame_->resizeView(this, &rect);
        }
        return kResultTrue;
    });
}

// ---- Run loop handlers ---------------------------------------------------------

void Vst3View::onTimer() {
    fw::guarded([&] { window_.on_timer(); });
}

void Vst3View::onFDIsSet(linux_ui::FileDescriptor fd) {
    if (fd != window_.fd()) return;
    fw::guarded([&] { window_.on_timer(); });
}

void Vst3View::start_frame_sources() {
    if (!frame_ || run_loop_) return;
    void* found = nullptr;
    if (frame_->queryInterface(linux_ui::IRunLoop::iid.bytes, &found) != kResultOk || !found) return;
    run_loop_ = static_cast<linux_ui::IRunLoop*>(found);
    timer_registered_ = run_loop_->registerTimer(this, kFramePeriodMs) == kResultOk;
    const int fd = window_.fd();
    fd_registered_ = fd >= 0 && run_loop_->registerEventHandler(this, fd) == kResultOk;
}

void Vst3View::stop_frame_sources() {
    if (!run_loop_) return;
    if (timer_registered_) run_loop_->unregisterTimer(this);
    if (fd_registered_) run_loop_->unregisterEventHandler(this);
    timer_registered_ = fd_registered_ = false;
    run_loop_->release();
    run_loop_ = nullptr;
}

// The host's frame decides: the editor takes the new size only when the
// frame resized (it then also calls onSize).
bool Vst3View::request_host_resize(WindowSize pixels) {
    if (!frame_) return false;
    ViewRect rect = rect_of(pixels);
    return frame_->resizeView(this, &rect) == kResultTrue;
}

}  // namespace fw
