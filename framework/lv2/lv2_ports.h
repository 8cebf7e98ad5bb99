#pragma once
// The LV2 plug-ins' fixed port lists, derived from a bus layout and the
// parameter list, so the description the build writes and the adapter the
// host loads count ports the same way:
//   main inputs, main outputs, sidechain inputs (one per channel each),
//   the latency output, one control input per parameter, and the display
//   output: an atom sequence carrying the plug-in's display records to an
//   editor without instance access.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plugin/plugin.h"

namespace fw::lv2 {

// One library, two LV2 plug-ins with the same parameters, state document and
// editor: the full one, whose sidechain a host may leave unconnected, and
// one without it for hosts that take every audio input for a stream of its
// own (GStreamer's lv2 bridge, lv2apply's one file channel per input).
enum class Variant : uint8_t { WithSidechain, NoSidechain };

// The variants the plug-in offers: the second only when its first (richest)
// layout has a sidechain and a layout of the same width has none.
std::span<const Variant> variants(const PluginInfo& info);
const BusLayout& lv2_layout(const PluginInfo& info, Variant variant);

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

PortMap port_map(const PluginInfo& info, const ParamSet& params, Variant variant);

// The identifiers hosts store in their projects, all derived from the
// plug-in's web address and CLAP id. The editor and the state key are the
// same for both variants.
std::string plugin_uri(const PluginInfo& info, Variant variant);
std::string plugin_name(const PluginInfo& info, Variant variant);
std::optional<Variant> variant_of_uri(const PluginInfo& info, std::string_view uri);
std::string ui_uri(const PluginInfo& info);
std::string state_key_uri(const PluginInfo& info);

}  // namespace fw::lv2
