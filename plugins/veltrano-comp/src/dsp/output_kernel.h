#pragma once
// The output stage's rules that both engines share: filter switches, makeup,
// the characters' shaper laws and NaN-tolerant min and max.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/engine_types.h"

namespace veltrano::kernel {

// At or beyond these the sidechain filter stages are switched off.
constexpr float kHighpassOffAtOrBelowHz = 21.0f;
constexpr float kLowpassOffAtOrAboveHz = 19500.0f;

constexpr float kAutoMakeupFactor = -0.45f;
constexpr float kMaxAutoMakeupDb = 18.0f;
constexpr float kFullDriveDb = -18.0f;  // reduction that drives the shaper fully


struct FilterSwitches {
    bool hpf_on;
    bool lpf_on;
};

inline FilterSwitches filter_switches(const BlockSettings& s) {
    return {s.sc_hpf > kHighpassOffAtOrBelowHz, s.sc_lpf < kLowpassOffAtOrAboveHz};
}

// The larger of two values; a NaN on either side leaves the other.
inline float max_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    return b > a ? b : a;
}
inline float min_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    return b < a ? b : a;
}

inline float makeup_db(float thresh, float makeup, float slope, bool auto_makeup) {
    float auto_db = 0.0f;
    if (auto_makeup) auto_db = std::clamp(kAutoMakeupFactor * thresh * slope, 0.0f, kMaxAutoMakeupDb);
    return makeup + auto_db;
}

inline float drive_of(float gr) { return std::clamp(gr / kFullDriveDb, 0.0f, 1.0f); }

// The slopes of a character's shaper: k = 1 + drive × d, q = even × d.
inline ShaperSlopes shaper_slopes(uint8_t style, bool all_btn) {
    const AllButtonsMode* all_buttons = all_buttons_of(style, all_btn);
    return all_buttons ? all_buttons->shaper : character(style).shaper;
}

}  // namespace veltrano::kernel
