#pragma once
// The LV2 plug-in's fixed port list, derived from the default bus layout and
// the parameter list, so the description the build writes and the adapter
// the host loads count ports the same way:
//   main inputs, main outputs, sidechain inputs (one per channel each),
//   the latency output, one control input per parameter, and the display
//   output: an atom sequence carrying the plug-in's display records to an
//   editor without instance access.

#include <cstdint>
#include <string>

#include "plugin/plugin.h"

namespace fw::lv2 {

// LV2 hosts connect one fixed set of ports; the plug-in offers its first
// (richest) layout, whose sidechain a host may leave unconnected.
const BusLayout& lv2_layout(const PluginInfo& info);

struct PortMap {
    uint32_t main_channels;
    uint32_t sidechain_channels;
    uint32_t param_count;

    uint32_t main_in(uint32_t channel) const { return channel; }
    uint32_t main_out(uint32_t channel) const { return main_channels + channel; }
    uint32_t sidechain_in(uint32_t channel) const { return 2 * main_channels + channel; }
    uint32_t latency() const { return 2 * main_channels + sidechain_channels; }
    uint32_t param(uint32_t position) const { return latency() + 1 + position; }
    uint32_t display() const { return param(param_count); }
    uint32_t count() const { return display() + 1; }
};

PortMap port_map(const PluginInfo& info, const ParamSet& params);

// The identifiers hosts store in their projects, all derived from the
// plug-in's web address and CLAP id.
std::string plugin_uri(const PluginInfo& info);
std::string ui_uri(const PluginInfo& info);
std::string state_key_uri(const PluginInfo& info);

}  // namespace fw::lv2
