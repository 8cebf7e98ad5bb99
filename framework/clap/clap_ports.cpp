#include "clap/clap_ports.h"
#include "params/text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace fw::clap {
namespace {

constexpr clap_id kMainPortId = 0;
constexpr clap_id kSidechainPortId = 1;

const char* port_type(uint32_t channels) {
    if (channels == 1) return CLAP_PORT_MONO;
    if (channels == 2) return CLAP_PORT_STEREO;
    return nullptr;
}

}  // namespace

uint32_t audio_port_count(const BusLayout& layout, bool is_input) {
    return is_input && layout.sidechain_channels > 0 ? 2 : 1;
}

bool audio_port_info(const BusLayout& layout, uint32_t index, bool is_input, clap_audio_port_info& info) {
    if (index >= audio_port_count(layout, is_input)) return false;
    info = {};
    if (index == 0) {
        info.id = kMainPortId;
        copy_utf8(is_input ? "Input" : "Output", info.name);
        info.flags = CLAP_AUDIO_PORT_IS_MAIN;
        info.channel_count = layout.main_channels;
        info.port_type = port_type(layout.main_channels);
        info.in_place_pair = kMainPortId;  // processed in place: input and output pair up
        return true;
    }
    info.id = kSidechainPortId;
    copy_utf8("Sidechain Input", info.name);
    info.flags = 0;
    info.channel_count = layout.sidechain_channels;
    info.port_type = port_type(layout.sidechain_channels);
    info.in_place_pair = CLAP_INVALID_ID;
    return true;
}

bool audio_ports_config(std::span<const BusLayout> layouts, uint32_t index, clap_audio_ports_config& config) {
    if (index >= layouts.size()) return false;
    const BusLayout& layout = layouts[index];
    config = {};
    config.id = index;
    copy_utf8(layout.name, config.name);
    config.input_port_count = audio_port_count(layout, true);
    config.output_port_count = audio_port_count(layout, false);
    config.has_main_input = true;
    config.main_input_channel_count = layout.main_channels;
    config.main_input_port_type = port_type(layout.main_channels);
    config.has_main_output = true;
    config.main_output_channel_count = layout.main_channels;
    config.main_output_port_type = port_type(layout.main_channels);
    return true;
}

}  // namespace fw::clap
