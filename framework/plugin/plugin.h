#pragma once
// The one interface between a plug-in and the format adapters. A plug-in
// declares its identity, buses, parameters and persisted fields here and gets
// lifecycle and process calls; it never sees a format's own types.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "params/param_set.h"
#include "plugin/editor.h"

namespace fw {

struct BusLayout {
    std::string_view name;   // shown by hosts
    uint32_t main_channels;  // input and output alike
    uint32_t sidechain_channels;  // 0: no auxiliary input
};

// A bank of up to eight parameters (by id) for hardware controllers.
struct ControlPage {
    std::string_view name;
    std::array<std::string_view, 8> param_ids;
};

// One parameter's plain value in a preset, by id.
struct PresetValue {
    std::string_view id;
    float plain;  // an enum's variant index, a bool's 0 or 1
};

// A preset compiled into the plug-in: the values it sets, in the order it sets them.
struct FactoryPreset {
    std::string_view name;
    std::span<const PresetValue> values;
};

struct PluginInfo {
    std::string_view name;
    std::string_view vendor;
    std::string_view version;
    std::string_view description;
    std::string_view clap_id;
    std::string_view url;
    std::string_view email;
    std::span<const std::string_view> clap_features;
    std::array<char, 16> vst3_class_id;  // plain byte order
    std::string_view vst3_subcategories;
    std::span<const BusLayout> layouts;  // first is the default
    std::span<const ControlPage> control_pages;
    std::span<const FactoryPreset> factory_presets;
    // User presets are files with this extension (no dot), one per preset.
    std::string_view preset_extension;
};

// One channel set: `channels[c]` holds the block's samples of channel c.
struct AudioBuffer {
    float* const* channels = nullptr;
    uint32_t channel_count = 0;
};

// One range of a host block; processed in place on `main`.
struct ProcessBlock {
    AudioBuffer main;
    std::span<const AudioBuffer> aux;
    uint32_t frames = 0;
};

// The most a plug-in's display record may hold; adapters offer this much room.
inline constexpr size_t kMaxDisplayRecordBytes = 256;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual ParamSet& params() = 0;
    // Activation: the layout the host chose and the sample rate.
    virtual bool initialize(const BusLayout& layout, float sample_rate) = 0;
    virtual void reset() = 0;
    // Audio thread: allocates nothing, takes no lock, never throws.
    virtual void process(const ProcessBlock& block) noexcept = 0;
    // Asked once per instance, right after construction; null: no editor.
    virtual std::unique_ptr<Editor> create_editor() { return nullptr; }

    // For an editor that runs apart from the processor, where the two share
    // no memory: what the editor shows of the audio thread's work travels as
    // small records. Audio thread, after process: writes what the editor shows
    // of the blocks since the last record into `out` and returns its size; 0
    // writes nothing, as when `out` is too small. Allocates nothing, takes no lock.
    virtual size_t write_display_record(std::span<std::byte> /*out*/) noexcept { return 0; }
    // GUI thread, on the editor side's own instance: shows a record that the
    // processor wrote. Anything that is not such a record changes nothing.
    virtual void apply_display_record(std::span<const std::byte> /*record*/) {}
};

// Supplied once by the plug-in that links the framework.
const PluginInfo& plugin_info();
std::unique_ptr<Plugin> create_plugin();

}  // namespace fw
