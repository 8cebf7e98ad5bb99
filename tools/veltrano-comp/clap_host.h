#pragma once
// A minimal CLAP host: loads a plug-in library through its `clap_entry`, as a
// DAW does, and drives one plug-in instance on a single thread (which plays
// the host's main thread and audio thread in turn, never both at once).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clap/clap_abi.h"

namespace veltrano::tool {

// The opened library, its entry initialized; closed again on destruction.
class ClapLibrary {
public:
    // Throws ToolError when the file is missing, exports no `clap_entry`,
    // refuses to initialize or offers no plug-in.
    explicit ClapLibrary(const std::string& path);
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    const std::string& path() const { return path_; }
    const clap_plugin_factory_t& factory() const { return *factory_; }
    // Another factory of the entry, such as preset discovery; null when not offered.
    const void* other_factory(const char* factory_id) const { return entry_->get_factory(factory_id); }
    // The factory's first (and for this product only) plug-in.
    const clap_plugin_descriptor_t& descriptor() const { return *descriptor_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
    const clap_plugin_descriptor_t* descriptor_ = nullptr;
};

struct PortInfo {
    std::string name;
    uint32_t channels = 0;
    std::string type;  // "mono", "stereo" or empty
    bool main = false;
};

struct LayoutInfo {
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    std::vector<PortInfo> inputs;
    std::vector<PortInfo> outputs;
};

struct ParamInfo {
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    uint32_t flags = 0;
    double min = 0.0;
    double max = 0.0;
    double default_value = 0.0;
};

// The CLAP state container: an unsigned 64-bit little-endian byte count,
// then the state document.
std::string wrap_state_document(std::string_view document);
// nullopt when the bytes are shorter than the count says.
std::optional<std::string> unwrap_state_document(std::string_view container);

// The rule that turns a parameter's string id into the id hosts see:
// h = h * 31 + byte over the UTF-8 bytes, wrapping at 32 bits, bit 31 cleared.
// Hosts only ever see the numbers, so the tool computes them the same way to
// accept `--set thresh=...`.
uint32_t host_id_of(std::string_view string_id);

// Host extensions a command adds to the offline ones (the editor's window
// host, for one): `find` is asked first for every id the plug-in asks for,
// and `context` comes back through ClapPlugin::host_context.
struct ExtraHostExtensions {
    const void* (*find)(const char* id) = nullptr;
    void* context = nullptr;
};

// One plug-in instance with its init() done. Every call below is the host's
// main thread unless it says otherwise; failures throw ToolError.
class ClapPlugin {
public:
    explicit ClapPlugin(const ClapLibrary& library, ExtraHostExtensions extra = {});
    // The `context` of the extensions given to the instance `host` belongs to.
    static void* host_context(const clap_host_t* host);
    ~ClapPlugin();
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    const clap_plugin_descriptor_t& descriptor() const { return *plugin_->desc; }

    // Audio-ports configurations with the ports each one gives. Selects each
    // in turn, so only while inactive; the default layout is selected after.
    std::vector<LayoutInfo> layouts();
    void select_layout(std::string_view name);
    std::vector<PortInfo> ports(bool input) const;

    std::vector<ParamInfo> params() const;
    // By string id (through host_id_of) or by display name; nullopt if none.
    std::optional<ParamInfo> find_param(std::string_view id_or_name) const;
    double value(clap_id param) const;
    std::string value_text(clap_id param, double value) const;
    std::optional<double> text_to_value(clap_id param, std::string_view text) const;
    // Inactive: applied at once through params.flush. Active: sent with the
    // next processed block, at its first frame.
    void set_value(clap_id param, double value);

    // The CLAP state stream as the plug-in writes and reads it (container
    // included).
    std::string save_state() const;
    void load_state(std::string_view stream_bytes);

    // Activates and starts processing; blocks may then hold up to
    // `max_frames` frames.
    void start(double sample_rate, uint32_t max_frames);
    void stop();
    bool running() const { return running_; }

    // Audio thread: one block. `main` is processed from `main_in` into
    // `main_out`; `sidechain` is the first auxiliary input when the layout
    // has one (its channel count must match the port).
    struct Block {
        const float* const* main_in;
        float* const* main_out;
        uint32_t main_channels;
        const float* const* sidechain = nullptr;
        uint32_t sidechain_channels = 0;
        uint32_t frames = 0;
    };
    clap_process_status process(const Block& block);

    // A plug-in extension, for commands that drive one themselves (null: not offered).
    template <typename Ext>
    const Ext* extension(const char* id) const {
        return static_cast<const Ext*>(plugin_->get_extension(plugin_, id));
    }
    const clap_plugin_t* clap() const { return plugin_; }

private:
    void flush_pending();

    ExtraHostExtensions extra_;

    clap_host_t host_{};
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    const clap_plugin_audio_ports_t* audio_ports_ = nullptr;
    const clap_plugin_audio_ports_config_t* ports_config_ = nullptr;
    std::vector<clap_event_param_value_t> pending_;
    bool active_ = false;
    bool running_ = false;
    int64_t steady_time_ = 0;
};

}  // namespace veltrano::tool
