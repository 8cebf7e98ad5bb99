/*
 * Turns the preset table into the named value lists handed to the framework, entirely at compile
 * time. Each snapshot becomes a list of parameter ids and values, which is then paired with its
 * preset's name.
 */
#include "factory_presets.h"

namespace veltrano {
namespace {

// Must equal the number of entries in values_of(): a longer list fails to compile, but a shorter
// one compiles and leaves empty entries at the end.
constexpr size_t kValuesPerPreset = 19;
using PresetValues = std::array<fw::PresetValue, kValuesPerPreset>;

template <typename Enum>
constexpr float index_of(Enum value) {
    // The enumerator's underlying number is the parameter value, so renumbering an enum changes
    // what presets select.
    return static_cast<float>(static_cast<uint8_t>(value));
}

constexpr float on_off(bool on) { return on ? 1.0f : 0.0f; }

// The order apply_snapshot writes in, so every host sets a preset as the editor does.
constexpr PresetValues values_of(const SettingsSnapshot& s) {
    return {{
        {"style", index_of(s.style)},
        {"stereo_mode", index_of(s.stereo_mode)},
        {"split", index_of(s.split)},
        {"sc_src", index_of(SidechainSource::Internal)},
        {"thresh", s.thresh},
        {"ratio", s.ratio},
        {"knee", s.knee},
        {"range", s.range},
        {"atk", s.atk},
        {"hold", s.hold},
        {"rel", s.rel},
        {"auto_rel", on_off(s.auto_rel)},
        {"makeup", s.makeup},
        {"auto_makeup", on_off(s.auto_makeup)},
        {"loud_match", on_off(s.loud_match)},
        {"all_btn", on_off(s.all_btn)},
        {"mix", s.mix},
        {"sc_hpf", s.sc_hpf},
        {"sc_lpf", s.sc_lpf},
    }};
}

constexpr auto kValues = [] {
    std::array<PresetValues, FACTORY_PRESETS.size()> all{};
    // Sized by the table, so added presets are picked up without changes here.
    for (size_t i = 0; i < all.size(); ++i) all[i] = values_of(FACTORY_PRESETS[i]);
    return all;
}();

constexpr auto kPresets = [] {
    std::array<fw::FactoryPreset, FACTORY_PRESETS.size()> all{};
    for (size_t i = 0; i < all.size(); ++i) all[i] = {FACTORY_PRESETS[i].name, kValues[i]};
    return all;
}();

}  // namespace

// The span views a constant with static storage, so it stays valid for callers to keep.
std::span<const fw::FactoryPreset> factory_presets() { return kPresets; }

}  // namespace veltrano
