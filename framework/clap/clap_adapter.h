#pragma once
// One CLAP plug-in instance: the clap_plugin a host holds, around the
// framework's PluginInstance. Lifecycle, the audio-thread entry and the
// extensions a host asks for all go through here.

#include <cstdint>

#include "clap/clap_abi.h"
#include "clap/clap_gui.h"
#include "clap/clap_param_setter.h"
#include "clap/clap_params.h"
#include "clap/clap_remote_controls.h"
#include "plugin/host_audio.h"
#include "plugin/instance.h"

namespace fw::clap {

class ClapAdapter {
public:
    ClapAdapter(const clap_host* host, const clap_plugin_descriptor* descriptor);
    ClapAdapter(const ClapAdapter&) = delete;
    ClapAdapter& operator=(const ClapAdapter&) = delete;

    const clap_plugin* clap() const { return &plugin_; }
    static ClapAdapter& from(const clap_plugin* plugin) { return *static_cast<ClapAdapter*>(plugin->plugin_data); }

    // For the editor: the instance it shows and the setter its gestures go through.
    PluginInstance& instance() { return instance_; }
    ParamSetter& param_setter() { return setter_; }
    ClapGui& gui() { return gui_; }

    // For the extension tables.
    const ParamLookup& param_table() const { return params_; }
    const RemoteControlPages& remote_control_pages() const { return pages_; }
    const BusLayout& selected_layout() const;
    // Main thread; refused while active or for an unknown configuration.
    bool select_layout(clap_id config_id) noexcept;
    void flush(const clap_input_events* in, const clap_output_events* out) noexcept;
    bool save_state(const clap_ostream* stream) noexcept;
    bool load_state(const clap_istream* stream) noexcept;
    // Main thread: a location and key from the preset-discovery factory.
    bool load_preset(uint32_t location_kind, const char* location, const char* load_key) noexcept;

private:
    bool init() noexcept;
    bool activate(double sample_rate, uint32_t max_frames) noexcept;
    clap_process_status process(const clap_process& process) noexcept;
    // The block's buffers; false when the host gave no main output.
    bool host_audio(const clap_process& process, HostAudio& audio) const noexcept;
    bool has_sidechain(const clap_process& process) const noexcept;
    // Loads a preset and tells the host how it went; may throw.
    bool load_preset_and_tell(uint32_t location_kind, const char* location, const char* load_key);

    static const clap_plugin kCallbacks;

    clap_plugin plugin_;
    const clap_host* host_;
    const clap_host_params* host_params_ = nullptr;
    const clap_host_preset_load* host_preset_load_ = nullptr;
    PluginInstance instance_;
    ParamLookup params_;
    ClapParamSetter setter_;
    RemoteControlPages pages_;
    // Asked of the plug-in once, at construction, and kept for the
    // instance's life; the gui (declared after it) closes first.
    std::unique_ptr<Editor> editor_;
    ClapGui gui_;
    uint32_t layout_index_ = 0;  // the default layout until a host selects another
};

// The extension tables, by CLAP id; null for an extension we do not offer.
const void* find_extension(const char* id) noexcept;

}  // namespace fw::clap
