#include "lv2/lv2_ports.h"

namespace fw::lv2 {

const BusLayout& lv2_layout(const PluginInfo& info) { return info.layouts.front(); }

PortMap port_map(const PluginInfo& info, const ParamSet& params) {
    const BusLayout& layout = lv2_layout(info);
    return {layout.main_channels, layout.sidechain_channels, static_cast<uint32_t>(params.param_map().size())};
}

std::string plugin_uri(const PluginInfo& info) {
    return std::string(info.url) + "/lv2/" + std::string(info.clap_id);
}
std::string ui_uri(const PluginInfo& info) { return plugin_uri(info) + "#ui"; }
std::string state_key_uri(const PluginInfo& info) { return plugin_uri(info) + "#state"; }

}  // namespace fw::lv2
