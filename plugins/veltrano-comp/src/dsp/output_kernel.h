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

// Drive and even-term slopes of the shapers: k = 1 + drive × d, q = even × d.
constexpr float kPunchDrive = 0.35f;
constexpr float kOptoDrive = 0.25f;
constexpr float kOptoEven = 0.03f;
constexpr float kFetDrive = 0.85f;
constexpr float kFetEven = 0.06f;
constexpr float kFetAllButtonsDrive = 1.6f;
constexpr float kFetAllButtonsEven = 0.11f;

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
struct ShaperSlopes {
    float drive;
    float even;
};

inline ShaperSlopes shaper_slopes(uint8_t style, bool all_btn) {
    switch (style) {
        case kPunch: return {kPunchDrive, 0.0f};
        case kOpto: return {kOptoDrive, kOptoEven};
        case kFet: return all_btn ? ShaperSlopes{kFetAllButtonsDrive, kFetAllButtonsEven} : ShaperSlopes{kFetDrive, kFetEven};
        default: return {0.0f, 0.0f};
    }
}

}  // namespace veltrano::kernel
