// The framework's own test plug-in: a stereo gain that adds some of its
// sidechain, made by fw_add_plugin like any product, so that the format
// adapters are tested through real entry points without the compressor (the
// sidechain in its output shows where the adapters routed it). Its ids are
// its own; it is never installed or packaged.

#include <cmath>

#include "plugin/plugin.h"

namespace fw {
namespace {

class GainParams final : public ParamSet {
public:
    FloatParam gain{{.id = "gain", .name = "Gain", .min = -24.0f, .max = 24.0f, .mapping = Mapping::Linear,
                     .skew = 1.0f, .default_value = 0.0f, .unit = " dB", .text = TextStyle::Rounded,
                     .decimals = 1, .smoothed = false}};
    FloatParam sidechain{{.id = "sidechain", .name = "Sidechain", .min = 0.0f, .max = 1.0f,
                          .mapping = Mapping::Linear, .skew = 1.0f, .default_value = 0.0f, .unit = "",
                          .text = TextStyle::Percent, .decimals = 0, .smoothed = false}};
    const ParamEntry entries[2] = {{"gain", &gain, {}}, {"sidechain", &sidechain, {}}};

    std::span<const ParamEntry> param_map() const override { return entries; }
    PersistedFields serialize_fields() const override { return {}; }
    void deserialize_fields(const PersistedFields&) override {}
};

class GainPlugin final : public Plugin {
public:
    ParamSet& params() override { return params_; }
    bool initialize(const BusLayout&, float) override { return true; }
    void reset() override {}
    // The main channels scaled in place, plus their sidechain channel's share.
    void process(const ProcessBlock& block) noexcept override {
        const float factor = std::pow(10.0f, params_.gain.plain() / 20.0f);
        const float share = params_.sidechain.plain();
        const AudioBuffer* sidechain = block.aux.empty() ? nullptr : &block.aux[0];
        for (uint32_t c = 0; c < block.main.channel_count; ++c) {
            float* out = block.main.channels[c];
            const float* side = sidechain != nullptr && c < sidechain->channel_count ? sidechain->channels[c] : nullptr;
            for (uint32_t i = 0; i < block.frames; ++i) out[i] = out[i] * factor + (side ? share * side[i] : 0.0f);
        }
    }

private:
    GainParams params_;
};

constexpr BusLayout kLayouts[] = {{"Stereo with sidechain", 2, 2}, {"Stereo", 2, 0}};
constexpr std::string_view kClapFeatures[] = {"audio-effect", "utility"};

}  // namespace

const PluginInfo& plugin_info() {
    static constexpr PluginInfo kInfo{
        .name = "Framework Test Gain",
        .vendor = "Framework Tests",
        .version = "0.0.1",
        .description = "The plug-in framework's test fixture",
        .clap_id = "invalid.framework-tests.gain",
        .url = "https://framework-tests.invalid",
        .email = "tests@framework-tests.invalid",
        .clap_features = kClapFeatures,
        .vst3_class_id = {'F', 'w', 'T', 'e', 's', 't', 'G', 'a', 'i', 'n', '0', '0', '0', '0', '0', '1'},
        .vst3_subcategories = "Fx|Tools",
        .layouts = kLayouts,
        .control_pages = {},
        .factory_presets = {},
        .preset_extension = "fwgain",
    };
    return kInfo;
}

std::unique_ptr<Plugin> create_plugin() { return std::make_unique<GainPlugin>(); }

}  // namespace fw
