#include "identity.h"

#include <algorithm>

#include "factory_presets.h"
#include "identity_values.h"

namespace veltrano {
namespace {

// The class id's 16 bytes, checked at compile time.
constexpr std::array<char, 16> class_id_bytes(std::string_view text) {
    std::array<char, 16> bytes{};
    std::copy_n(text.begin(), bytes.size(), bytes.begin());
    return bytes;
}
static_assert(identity::kVst3ClassId.size() == 16, "a VST3 class id has 16 bytes");

constexpr std::string_view kClapFeatures[] = {"audio-effect", "compressor", "stereo"};

constexpr fw::BusLayout kLayouts[] = {
    {"Stereo with sidechain", 2, 2},
    {"Stereo", 2, 0},
    {"Mono", 1, 0},
};

// Banks of eight for hardware controllers: the dynamics first.
constexpr fw::ControlPage kControlPages[] = {
    {"Dynamics", {"thresh", "ratio", "knee", "range", "atk", "hold", "rel", "makeup"}},
    {"Character", {"style", "mix", "sc_hpf", "sc_lpf", "stereo_mode", "split", "auto_makeup", "bypass"}},
};

constexpr fw::PluginInfo kInfo{
    .name = identity::kName,
    .vendor = identity::kVendor,
    .version = identity::kVersion,
    .description = identity::kDescription,
    .clap_id = identity::kClapId,
    .url = identity::kUrl,
    .email = identity::kEmail,
    .clap_features = kClapFeatures,
    .vst3_class_id = class_id_bytes(identity::kVst3ClassId),
    .vst3_subcategories = "Fx|Dynamics",
    .layouts = kLayouts,
    .control_pages = kControlPages,
    .factory_presets = {},  // filled in by comp_info, from the table's own unit
    .preset_extension = "vcpreset",
};

}  // namespace

const fw::PluginInfo& comp_info() {
    static const fw::PluginInfo info = [] {
        fw::PluginInfo with_presets = kInfo;
        with_presets.factory_presets = factory_presets();
        return with_presets;
    }();
    return info;
}

}  // namespace veltrano
