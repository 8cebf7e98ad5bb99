#pragma once
// The editor of one CLAP instance: the clap.gui extension embedded into the
// host's window ("x11" on Linux, "win32" on Windows; never floating), with
// frames driven by the host's timer and by the window connection's
// descriptor (timer-support and posix-fd-support).
//
// A host that offers neither a timer nor descriptor watching still gets a
// safe editor: it then draws only on the host's own gui calls (set_parent,
// set_size, show), since nothing else runs on the GUI thread for it.
//
// Every call here is the host's main thread. The audio thread never touches
// the editor, so opening and closing it while audio runs needs no lock.

#include <memory>
#include <optional>

#include "clap/clap_abi.h"
#include "gui/editor_host.h"
#include "plugin/editor.h"

namespace fw::clap {

#if defined(_WIN32)
inline constexpr const char* kGuiApi = CLAP_WINDOW_API_WIN32;
#else
inline constexpr const char* kGuiApi = CLAP_WINDOW_API_X11;
#endif

// How often frames are drawn while the editor is open.
inline constexpr uint32_t kFramePeriodMs = 25;

class ClapGui {
public:
    // `editor` may be null (a plug-in without an editor): every call then refuses.
    ClapGui(const clap_host* host, Editor* editor, ParamSetter& setter);
    ~ClapGui();
    ClapGui(const ClapGui&) = delete;
    ClapGui& operator=(const ClapGui&) = delete;

    bool is_api_supported(const char* api, bool is_floating) const;
    bool get_preferred_api(const char** api, bool* is_floating) const;
    bool create(const char* api, bool is_floating);
    void destroy();
    bool set_scale(double scale);
    bool get_size(uint32_t* width, uint32_t* height) const;
    bool can_resize() const;
    bool get_resize_hints(clap_gui_resize_hints* hints) const;
    bool adjust_size(uint32_t* width, uint32_t* height) const;
    bool set_size(uint32_t width, uint32_t height);
    bool set_parent(const clap_window* window);
    bool show();
    bool hide();

    void on_timer(clap_id timer_id);
    void on_fd(int fd, clap_posix_fd_flags_t flags);

private:
    void query_host_extensions();
    void start_frame_sources();
    void stop_frame_sources();
    bool request_host_resize(WindowSize pixels) const;
    void report_lost_window();

    const clap_host* host_;
    Editor* editor_;
    ParamSetter& setter_;
    const clap_host_gui* host_gui_ = nullptr;
    const clap_host_timer_support* host_timer_ = nullptr;
    const clap_host_posix_fd_support* host_fd_ = nullptr;
    // Between create and destroy; its window opens at set_parent.
    std::unique_ptr<gui::EditorHost> window_;
    std::optional<clap_id> timer_;
    int watched_fd_ = -1;
    bool lost_reported_ = false;
};

// The extension tables; each call finds its instance's ClapGui.
extern const clap_plugin_gui kGuiExtension;
extern const clap_plugin_timer_support kTimerSupportExtension;
extern const clap_plugin_posix_fd_support kPosixFdSupportExtension;

}  // namespace fw::clap
