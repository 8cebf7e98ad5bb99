#pragma once
// The seven factory presets and the record they share with the A/B slots: a
// named set of values for eighteen parameters (not sc_src, sc_listen, bypass).
// The one table every host's preset list and the editor's menu come from.

#include <array>
#include <span>

#include "comp_params.h"
#include "plugin/plugin.h"

namespace veltrano {

struct SettingsSnapshot {
    const char* name;  // a borrowed constant string
    float thresh;      // dB
    float ratio;       // n of n:1
    float knee;        // dB
    float range;       // dB
    float atk;         // ms
    float hold;        // ms
    float rel;         // ms
    float makeup;      // dB
    float mix;         // fraction
    float sc_hpf;      // Hz
    float sc_lpf;      // Hz
    Style style;
    StereoMode stereo_mode;
    SplitMode split;
    bool auto_rel;
    bool auto_makeup;
    bool loud_match;
    bool all_btn;

    bool operator==(const SettingsSnapshot&) const = default;
};

// clang-format off
inline constexpr std::array<SettingsSnapshot, 7> FACTORY_PRESETS{{
    //  name                   thresh ratio knee range atk  hold  rel   makeup mix    hpf   lpf
    {"Default Setting",      -18.0f,  4.0f, 6.0f, 36.0f, 10.0f, 0.0f, 120.0f, 0.0f, 1.0f,  20.0f, 20000.0f,
     kClean, StereoMode::Stereo,  SplitMode::Full, false, false, false, false},
    {"Vocal Smooth (Opto)",  -20.0f,  3.0f, 10.0f, 12.0f, 12.0f, 0.0f, 180.0f, 0.0f, 1.0f,  90.0f, 20000.0f,
     kOpto,  StereoMode::Stereo,  SplitMode::Full, true,  true,  false, false},
    {"Vocal Upfront (FET)",  -22.0f,  6.0f, 2.0f, 18.0f, 1.5f,  0.0f, 75.0f,  0.0f, 0.85f, 100.0f, 20000.0f,
     kFet,   StereoMode::Stereo,  SplitMode::Full, false, true,  false, false},
    {"Drum Bus Punch",       -16.0f,  4.0f, 4.0f, 18.0f, 18.0f, 10.0f, 90.0f, 0.0f, 1.0f,  80.0f, 20000.0f,
     kPunch, StereoMode::Stereo,  SplitMode::Full, true,  true,  false, false},
    {"Bass & 808 Control",   -18.0f,  4.5f, 8.0f, 18.0f, 15.0f, 15.0f, 140.0f, 0.0f, 1.0f, 30.0f, 20000.0f,
     kOpto,  StereoMode::Mid,     SplitMode::Full, false, true,  false, false},
    {"Master Bus Glue",      -12.0f,  2.0f, 9.0f, 6.0f,  25.0f, 0.0f, 150.0f, 0.0f, 1.0f,  110.0f, 20000.0f,
     kPunch, StereoMode::Stereo,  SplitMode::Full, true,  true,  false, false},
    {"Parallel Smash (NY)",  -30.0f, 12.0f, 0.0f, 36.0f, 0.5f,  0.0f, 60.0f,  6.0f, 0.35f, 60.0f, 20000.0f,
     kFet,   StereoMode::Stereo,  SplitMode::Full, false, false, false, true},
}};
// clang-format on

// The table as the framework hands it to the hosts: per preset its values in
// the order the editor writes them, the sidechain source back to Internal.
std::span<const fw::FactoryPreset> factory_presets();

}  // namespace veltrano
