#pragma once
// Audio ports and port configurations from the plug-in's bus layouts: one
// configuration per layout, its position as the id; the main input "Input",
// the main output "Output" and, where the layout has one, "Sidechain Input".

#include <span>

#include "clap/clap_abi.h"
#include "plugin/plugin.h"

namespace fw::clap {

uint32_t audio_port_count(const BusLayout& layout, bool is_input);
bool audio_port_info(const BusLayout& layout, uint32_t index, bool is_input, clap_audio_port_info& info);
bool audio_ports_config(std::span<const BusLayout> layouts, uint32_t index, clap_audio_ports_config& config);

}  // namespace fw::clap
