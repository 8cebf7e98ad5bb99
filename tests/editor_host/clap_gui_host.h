#pragma once
// A CLAP host with a GUI for editor tests: one plug-in instance created
// through the real factory, offering the host gui, timer-support and
// posix-fd-support extensions (each may be left out) and recording what the
// plug-in asks of them; it may also lack request_resize or get_extension
// altogether. The test plays the host's main loop: it fires the timers and
// dispatches the watched descriptors itself.

#include <poll.h>

#include <algorithm>  // before the test host, which uses std::min of a list
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "clap_test_host.h"

namespace editor_test {

struct HostFeatures {
    bool gui = true;
    bool timers = true;
    bool fds = true;
    bool resize = true;      // false: the gui extension has no request_resize
    bool extensions = true;  // false: the host has no get_extension at all
};

class ClapGuiInstance {
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr uint32_t kMaxFrames = 4096;

    struct Timer {
        clap_id id;
        uint32_t period_ms;
    };

    explicit ClapGuiInstance(HostFeatures features = {}) : features_(features) {
        host_ = {CLAP_VERSION, this, "veltrano editor test host", "veltrano", nullptr, "1.0", &host_extension,
                 [](const clap_host*) {}, [](const clap_host*) {}, [](const clap_host*) {}};
        if (!features.extensions) host_.get_extension = nullptr;
        const auto& factory = clap_test::Library::get().factory();
        const clap_plugin_descriptor* desc = factory.get_plugin_descriptor(&factory, 0);
        plugin = factory.create_plugin(&factory, &host_, desc->id);
        if (plugin == nullptr || !plugin->init(plugin)) throw std::runtime_error("plug-in did not start");
        gui = extension<clap_plugin_gui>(CLAP_EXT_GUI);
        timer_support = extension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
        fd_support = extension<clap_plugin_posix_fd_support>(CLAP_EXT_POSIX_FD_SUPPORT);
        state = extension<clap_plugin_state>(CLAP_EXT_STATE);
        params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
        if (gui == nullptr || timer_support == nullptr || fd_support == nullptr || state == nullptr)
            throw std::runtime_error("plug-in lacks the gui extensions");
    }
    ~ClapGuiInstance() { destroy(); }
    ClapGuiInstance(const ClapGuiInstance&) = delete;
    ClapGuiInstance& operator=(const ClapGuiInstance&) = delete;

    template <typename T>
    const T* extension(const char* id) const {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }

    // The host's usual order: create, then the parent, then show.
    bool open(unsigned long parent) {
        if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return false;
        clap_window window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        return gui->set_parent(plugin, &window) && gui->show(plugin);
    }
    void close() { gui->destroy(plugin); }
    // Destroys the instance now, whatever is open.
    void destroy() {
        if (plugin == nullptr) return;
        plugin->destroy(plugin);
        plugin = nullptr;
    }

    std::pair<uint32_t, uint32_t> size() const {
        uint32_t w = 0, h = 0;
        if (!gui->get_size(plugin, &w, &h)) return {0, 0};
        return {w, h};
    }

    void fire_timers() const {
        for (const Timer& timer : timers) timer_support->on_timer(plugin, timer.id);
    }
    // Waits (up to a generous bound) for a watched descriptor to become
    // readable and hands it to the plug-in, as a host's event loop does.
    // False when nothing arrived.
    bool dispatch_fds(int wait_ms = 2000) const {
        bool any = false;
        for (const int fd : fds) {
            pollfd watched{fd, POLLIN, 0};
            if (poll(&watched, 1, wait_ms) > 0) {
                fd_support->on_fd(plugin, fd, CLAP_POSIX_FD_READ);
                any = true;
            }
        }
        return any;
    }

    std::string save() const {
        clap_test::MemoryOStream out;
        if (!state->save(plugin, &out.stream)) throw std::runtime_error("save failed");
        return out.data;
    }
    bool load(std::string bytes) const {
        clap_test::MemoryIStream in(std::move(bytes));
        return state->load(plugin, &in.stream);
    }

    const clap_plugin* plugin = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timer_support = nullptr;
    const clap_plugin_posix_fd_support* fd_support = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_params* params = nullptr;

    // What the plug-in asked of the host.
    std::vector<Timer> timers;  // registered now
    std::vector<int> fds;       // watched now
    int timers_registered = 0;  // ever
    int fds_registered = 0;     // ever
    std::vector<std::pair<uint32_t, uint32_t>> resize_requests;
    bool accept_resizes = true;
    int closed_destroyed = 0;        // closed(was_destroyed = true) calls
    bool destroy_on_closed = false;  // the host destroys the gui inside closed()

private:
    static ClapGuiInstance& self(const clap_host* host) { return *static_cast<ClapGuiInstance*>(host->host_data); }

    static const void* host_extension(const clap_host* host, const char* id) {
        static const clap_host_gui host_gui = {
            .resize_hints_changed = [](const clap_host*) {},
            .request_resize = [](const clap_host* h, uint32_t width, uint32_t height) {
                self(h).resize_requests.emplace_back(width, height);
                return self(h).accept_resizes;
            },
            .request_show = [](const clap_host*) { return false; },
            .request_hide = [](const clap_host*) { return false; },
            .closed = [](const clap_host* h, bool was_destroyed) {
                ClapGuiInstance& s = self(h);
                if (!was_destroyed) return;
                ++s.closed_destroyed;
                if (s.destroy_on_closed) s.gui->destroy(s.plugin);
            },
        };
        static const clap_host_gui host_gui_without_resize = [] {
            clap_host_gui without = host_gui;
            without.request_resize = nullptr;
            return without;
        }();
        static const clap_host_timer_support host_timers = {
            .register_timer = [](const clap_host* h, uint32_t period_ms, clap_id* id) {
                ClapGuiInstance& s = self(h);
                *id = clap_id(++s.timers_registered);
                s.timers.push_back({*id, period_ms});
                return true;
            },
            .unregister_timer = [](const clap_host* h, clap_id id) {
                auto& timers = self(h).timers;
                return std::erase_if(timers, [id](const Timer& t) { return t.id == id; }) == 1;
            },
        };
        static const clap_host_posix_fd_support host_fds = {
            .register_fd = [](const clap_host* h, int fd, clap_posix_fd_flags_t flags) {
                ClapGuiInstance& s = self(h);
                if (flags != CLAP_POSIX_FD_READ) return false;
                ++s.fds_registered;
                s.fds.push_back(fd);
                return true;
            },
            .modify_fd = [](const clap_host*, int, clap_posix_fd_flags_t) { return false; },
            .unregister_fd = [](const clap_host* h, int fd) { return std::erase(self(h).fds, fd) == 1; },
        };
        const HostFeatures& features = self(host).features_;
        if (std::strcmp(id, CLAP_EXT_GUI) == 0 && features.gui)
            return features.resize ? &host_gui : &host_gui_without_resize;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 && features.timers) return &host_timers;
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && features.fds) return &host_fds;
        return nullptr;
    }

    HostFeatures features_;
    clap_host host_{};
};

}  // namespace editor_test
