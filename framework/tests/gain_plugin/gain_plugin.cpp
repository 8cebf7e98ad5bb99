// The framework's own test plug-in: a stereo gain with a bypass, made by
// fw_add_plugin like any product, so that the format adapters, state and
// instance are tested through real entry points without the compressor.
// Its ids are its own; it is never installed or packaged.

#include <cmath>

#include "plugin/plugin.h"

namespace fw {
namespace {

class GainParams final : public ParamSet {
public:
    FloatParam gain{{.id = "gain", .name = "Gain", .min = -24.0f, .max = 24.0f, .mapping = Mapping::Linear,
                     .skew = 1.0f, .default_value = 0.0f, .unit = " dB", .text = TextStyle::Rounded,
                     .decimals = 1, .smoothed = false}};
    BoolParam bypass{"bypass", "Bypass", false};
    const ParamEntry entries[2] = {{"gain", &gain, {}}, {"bypass", &bypass, {}}};

    std::span<const ParamEntry> param_map() const override { return entries; }
    PersistedFields serialize_fields() const override { return {}; }
    void deserialize_fields(const PersistedFields&) override {}
};

class GainPlugin final : public Plugin {
public:
    ParamSet& params() override { return params_; }
    bool initialize(const BusLayout&, float) override { return true; }
    void reset() override {}
    // The main channels scaled in place; the sidechain is only there to be
    // routed.
    void process(const ProcessBlock& block) noexcept override {
        if (params_.bypass.on()) return;
        const float factor = std::pow(10.0f, params_.gain.plain() / 20.0f);
        for (uint32_t c = 0; c < block.main.channel_count; ++c)
            for (uint32_t i = 0; i < block.frames; ++i) block.main.channels[c][i] *= factor;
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
