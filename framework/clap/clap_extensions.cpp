// The extension tables a host gets from plugin.get_extension. Each entry
// forwards to the adapter of the plug-in it is called for.

#include <cstring>

#include "clap/clap_adapter.h"
#include "clap/clap_ports.h"
#include "plugin/guarded.h"

namespace fw::clap {
namespace {

ClapAdapter& adapter(const clap_plugin* plugin) { return ClapAdapter::from(plugin); }

const Param* param_of(const clap_plugin* plugin, clap_id id) { return adapter(plugin).param_table().find(id); }

constexpr clap_plugin_audio_ports kAudioPorts = {
    .count = [](const clap_plugin* p, bool is_input) noexcept {
        return audio_port_count(adapter(p).selected_layout(), is_input);
    },
    .get = [](const clap_plugin* p, uint32_t index, bool is_input, clap_audio_port_info* info) noexcept {
        return info != nullptr && audio_port_info(adapter(p).selected_layout(), index, is_input, *info);
    },
};

constexpr clap_plugin_audio_ports_config kAudioPortsConfig = {
    .count = [](const clap_plugin* p) noexcept {
        return static_cast<uint32_t>(adapter(p).instance().info().layouts.size());
    },
    .get = [](const clap_plugin* p, uint32_t index, clap_audio_ports_config* config) noexcept {
        return config != nullptr && audio_ports_config(adapter(p).instance().info().layouts, index, *config);
    },
    .select = [](const clap_plugin* p, clap_id config_id) noexcept { return adapter(p).select_layout(config_id); },
};

constexpr clap_plugin_params kParams = {
    .count = [](const clap_plugin* p) noexcept { return adapter(p).param_table().size(); },
    .get_info = [](const clap_plugin* p, uint32_t index, clap_param_info* info) noexcept {
        const ParamLookup& table = adapter(p).param_table();
        if (info == nullptr || index >= table.size()) return false;
        fill_param_info(table.entry(index), *info);
        return true;
    },
    .get_value = [](const clap_plugin* p, clap_id id, double* value) noexcept {
        const Param* param = param_of(p, id);
        if (param == nullptr || value == nullptr) return false;
        *value = clap_value(*param);
        return true;
    },
    .value_to_text = [](const clap_plugin* p, clap_id id, double value, char* out, uint32_t capacity) noexcept {
        const Param* param = param_of(p, id);
        return guarded([&] { return param != nullptr && value_to_text(*param, value, out, capacity); }, false);
    },
    .text_to_value = [](const clap_plugin* p, clap_id id, const char* text, double* value) noexcept {
        const Param* param = param_of(p, id);
        return guarded([&] { return param != nullptr && value != nullptr && text_to_value(*param, text, *value); },
                       false);
    },
    .flush = [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) noexcept {
        adapter(p).flush(in, out);
    },
};

constexpr clap_plugin_state kState = {
    .save = [](const clap_plugin* p, const clap_ostream* stream) noexcept { return adapter(p).save_state(stream); },
    .load = [](const clap_plugin* p, const clap_istream* stream) noexcept { return adapter(p).load_state(stream); },
};

// No lookahead, no delay line, nothing rings on after the input stops.
constexpr clap_plugin_latency kLatency = {.get = [](const clap_plugin*) noexcept { return uint32_t{0}; }};
constexpr clap_plugin_tail kTail = {.get = [](const clap_plugin*) noexcept { return uint32_t{0}; }};

// Rendering offline changes nothing about the processing.
constexpr clap_plugin_render kRender = {
    .has_hard_realtime_requirement = [](const clap_plugin*) noexcept { return false; },
    .set = [](const clap_plugin*, clap_plugin_render_mode mode) noexcept {
        return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
    },
};

constexpr clap_plugin_remote_controls kRemoteControls = {
    .count = [](const clap_plugin* p) noexcept { return adapter(p).remote_control_pages().count(); },
    .get = [](const clap_plugin* p, uint32_t index, clap_remote_controls_page* page) noexcept {
        return page != nullptr && adapter(p).remote_control_pages().get(index, *page);
    },
};

constexpr clap_plugin_preset_load kPresetLoad = {
    .from_location = [](const clap_plugin* p, uint32_t kind, const char* location, const char* key) noexcept {
        return adapter(p).load_preset(kind, location, key);
    },
};

struct Extension {
    const char* id;
    const void* table;
};

constexpr Extension kExtensions[] = {
    {CLAP_EXT_AUDIO_PORTS, &kAudioPorts},
    {CLAP_EXT_AUDIO_PORTS_CONFIG, &kAudioPortsConfig},
    {CLAP_EXT_PARAMS, &kParams},
    {CLAP_EXT_STATE, &kState},
    {CLAP_EXT_PRESET_LOAD, &kPresetLoad},
    {CLAP_EXT_PRESET_LOAD_COMPAT, &kPresetLoad},
    {CLAP_EXT_LATENCY, &kLatency},
    {CLAP_EXT_TAIL, &kTail},
    {CLAP_EXT_RENDER, &kRender},
    {CLAP_EXT_REMOTE_CONTROLS, &kRemoteControls},
    {CLAP_EXT_REMOTE_CONTROLS_COMPAT, &kRemoteControls},
    {CLAP_EXT_GUI, &kGuiExtension},
    {CLAP_EXT_TIMER_SUPPORT, &kTimerSupportExtension},
    {CLAP_EXT_POSIX_FD_SUPPORT, &kPosixFdSupportExtension},
};

}  // namespace

const void* find_extension(const char* id) noexcept {
    if (id == nullptr) return nullptr;
    for (const Extension& extension : kExtensions)
        if (std::strcmp(extension.id, id) == 0) return extension.table;
    return nullptr;
}

}  // namespace fw::clap
