#include "identity.h"

namespace veltrano {
namespace {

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
    .name = "Veltrano Comp",
    .vendor = "Veltrano",
    .version = "1.2.0",
    .description = "Zero-latency, low-CPU compressor with Clean/Punch/Opto/FET circuits, M/S routing, and live GR history",
    .clap_id = "com.veltrano.comp",
    .url = "https://veltrano.com",
    .email = "support@veltrano.com",
    .clap_features = kClapFeatures,
    .vst3_class_id = {'V', 'e', 'l', 't', 'r', 'a', 'n', 'o', 'C', 'o', 'm', 'p', '0', '0', '0', '1'},
    .vst3_subcategories = "Fx|Dynamics",
    .layouts = kLayouts,
    .control_pages = kControlPages,
};

}  // namespace

const fw::PluginInfo& comp_info() { return kInfo; }

}  // namespace veltrano
