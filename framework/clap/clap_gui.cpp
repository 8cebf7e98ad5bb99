#include "clap/clap_gui.h"

#include <cstring>
#include <string>

#include "clap/clap_adapter.h"
#include "gui/size_negotiation.h"
#include "plugin/guarded.h"
#include "plugin/plugin.h"

namespace fw::clap {

ClapGui::ClapGui(const clap_host* host, Editor* editor, ParamSetter& setter)
    : host_(host), editor_(editor), setter_(setter) {}

ClapGui::~ClapGui() { destroy(); }

bool ClapGui::is_api_supported(const char* api, bool is_floating) const {
    return editor_ != nullptr && api != nullptr && !is_floating && std::strcmp(api, kGuiApi) == 0;
}

bool ClapGui::get_preferred_api(const char** api, bool* is_floating) const {
    if (editor_ == nullptr || api == nullptr || is_floating == nullptr) return false;
    *api = kGuiApi;
    *is_floating = false;
    return true;
}

bool ClapGui::create(const char* api, bool is_floating) {
    if (window_ || !is_api_supported(api, is_floating)) return false;
    query_host_extensions();
    window_ = std::make_unique<gui::EditorHost>(*editor_, setter_, std::string(plugin_info().name));
    window_->request_host_resize = [this](WindowSize pixels) { return request_host_resize(pixels); };
    return true;
}

void ClapGui::destroy() {
    if (!window_) return;
    // A drag cut short by the closing window still ends for the host.
    setter_.end_open_gestures();
    stop_frame_sources();
    window_.reset();
}

// The window system counts physical pixels on X11 and Win32 alike, so the
// host's factor scales the editor's points to its pixels.
bool ClapGui::set_scale(double scale) {
    if (!window_) return false;
    const bool applied = window_->set_scale(scale);
    report_lost_window();
    return applied;
}

bool ClapGui::get_size(uint32_t* width, uint32_t* height) const {
    if (!window_ || width == nullptr || height == nullptr) return false;
    const WindowSize size = window_->get_size();
    *width = size.width;
    *height = size.height;
    return true;
}

bool ClapGui::can_resize() const { return window_ && gui::can_resize(); }

bool ClapGui::get_resize_hints(clap_gui_resize_hints* hints) const {
    if (!window_ || hints == nullptr) return false;
    *hints = {.can_resize_horizontally = true,
              .can_resize_vertically = true,
              .preserve_aspect_ratio = false,
              .aspect_ratio_width = 0,
              .aspect_ratio_height = 0};
    return true;
}

bool ClapGui::adjust_size(uint32_t* width, uint32_t* height) const {
    if (!window_ || width == nullptr || height == nullptr) return false;
    const WindowSize adjusted = window_->adjust_size({*width, *height});
    *width = adjusted.width;
    *height = adjusted.height;
    return true;
}

bool ClapGui::set_size(uint32_t width, uint32_t height) {
    if (!window_ || !window_->set_size({width, height})) return false;
    window_->draw_frame();
    report_lost_window();
    return true;
}

bool ClapGui::set_parent(const clap_window* window) {
    if (!window_ || window_->is_open() || window == nullptr || window->api == nullptr ||
        std::strcmp(window->api, kGuiApi) != 0)
        return false;
#if defined(_WIN32)
    const auto parent = reinterpret_cast<uintptr_t>(window->win32);
#else
    const auto parent = static_cast<uintptr_t>(window->x11);
#endif
    if (parent == 0 || !window_->create(parent)) return false;
    start_frame_sources();
    lost_reported_ = false;
    report_lost_window();
    return true;
}

bool ClapGui::show() {
    if (!window_ || !window_->is_open()) return false;
    window_->show();
    window_->draw_frame();
    report_lost_window();
    return true;
}

bool ClapGui::hide() {
    if (!window_ || !window_->is_open()) return false;
    window_->hide();
    report_lost_window();
    return true;
}

void ClapGui::on_timer(clap_id timer_id) {
    if (!window_ || timer_ != timer_id) return;
    window_->on_timer();
    report_lost_window();
}

void ClapGui::on_fd(int fd, clap_posix_fd_flags_t) {
    if (!window_ || fd != watched_fd_) return;
    window_->on_timer();
    report_lost_window();
}

// The host destroyed the window under the editor: frames stop, and the host
// hears that the editor is gone so it can destroy it. Last in every call,
// since the host may call destroy() from inside closed().
void ClapGui::report_lost_window() {
    if (!window_ || !window_->window_lost() || lost_reported_) return;
    lost_reported_ = true;
    setter_.end_open_gestures();
    stop_frame_sources();
    if (host_gui_ != nullptr && host_gui_->closed != nullptr) host_gui_->closed(host_, true);
}

void ClapGui::query_host_extensions() {
    const auto extension = [this](const char* id) -> const void* {
        return host_ != nullptr && host_->get_extension != nullptr ? host_->get_extension(host_, id) : nullptr;
    };
    host_gui_ = static_cast<const clap_host_gui*>(extension(CLAP_EXT_GUI));
    host_timer_ = static_cast<const clap_host_timer_support*>(extension(CLAP_EXT_TIMER_SUPPORT));
    host_fd_ = static_cast<const clap_host_posix_fd_support*>(extension(CLAP_EXT_POSIX_FD_SUPPORT));
}

void ClapGui::start_frame_sources() {
    clap_id id = CLAP_INVALID_ID;
    if (host_timer_ != nullptr && host_timer_->register_timer != nullptr && host_timer_->unregister_timer != nullptr &&
        host_timer_->register_timer(host_, kFramePeriodMs, &id))
        timer_ = id;
    const int fd = window_->fd();
    if (host_fd_ != nullptr && host_fd_->register_fd != nullptr && host_fd_->unregister_fd != nullptr && fd >= 0 &&
        host_fd_->register_fd(host_, fd, CLAP_POSIX_FD_READ))
        watched_fd_ = fd;
}

void ClapGui::stop_frame_sources() {
    if (timer_) host_timer_->unregister_timer(host_, *timer_);
    if (watched_fd_ >= 0) host_fd_->unregister_fd(host_, watched_fd_);
    timer_.reset();
    watched_fd_ = -1;
}

// An embedded window never grows past its host's window on its own: without
// the host's agreement the editor keeps its size.
bool ClapGui::request_host_resize(WindowSize pixels) const {
    return host_gui_ != nullptr && host_gui_->request_resize != nullptr &&
           host_gui_->request_resize(host_, pixels.width, pixels.height);
}

namespace {

ClapGui& gui_of(const clap_plugin* plugin) { return ClapAdapter::from(plugin).gui(); }

}  // namespace

const clap_plugin_gui kGuiExtension = {
    .is_api_supported = [](const clap_plugin* p, const char* api, bool is_floating) noexcept {
        return gui_of(p).is_api_supported(api, is_floating);
    },
    .get_preferred_api = [](const clap_plugin* p, const char** api, bool* is_floating) noexcept {
        return gui_of(p).get_preferred_api(api, is_floating);
    },
    .create = [](const clap_plugin* p, const char* api, bool is_floating) noexcept {
        return guarded([&] { return gui_of(p).create(api, is_floating); }, false);
    },
    .destroy = [](const clap_plugin* p) noexcept { gui_of(p).destroy(); },
    .set_scale = [](const clap_plugin* p, double scale) noexcept {
        return guarded([&] { return gui_of(p).set_scale(scale); }, false);
    },
    .get_size = [](const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept {
        return gui_of(p).get_size(width, height);
    },
    .can_resize = [](const clap_plugin* p) noexcept { return gui_of(p).can_resize(); },
    .get_resize_hints = [](const clap_plugin* p, clap_gui_resize_hints* hints) noexcept {
        return gui_of(p).get_resize_hints(hints);
    },
    .adjust_size = [](const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept {
        return gui_of(p).adjust_size(width, height);
    },
    .set_size = [](const clap_plugin* p, uint32_t width, uint32_t height) noexcept {
        return guarded([&] { return gui_of(p).set_size(width, height); }, false);
    },
    .set_parent = [](const clap_plugin* p, const clap_window* window) noexcept {
        return guarded([&] { return gui_of(p).set_parent(window); }, false);
    },
    // Embedded only: there is no floating window to keep above another.
    .set_transient = [](const clap_plugin*, const clap_window*) noexcept { return false; },
    // An embedded window shows no title of its own.
    .suggest_title = [](const clap_plugin*, const char*) noexcept {},
    .show = [](const clap_plugin* p) noexcept { return guarded([&] { return gui_of(p).show(); }, false); },
    .hide = [](const clap_plugin* p) noexcept { return gui_of(p).hide(); },
};

const clap_plugin_timer_support kTimerSupportExtension = {
    .on_timer = [](const clap_plugin* p, clap_id timer_id) noexcept {
        guarded([&] { gui_of(p).on_timer(timer_id); });
    },
};

const clap_plugin_posix_fd_support kPosixFdSupportExtension = {
    .on_fd = [](const clap_plugin* p, int fd, clap_posix_fd_flags_t flags) noexcept {
        guarded([&] { gui_of(p).on_fd(fd, flags); });
    },
};

}  // namespace fw::clap
