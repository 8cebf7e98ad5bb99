#include "dsp/output_stage.h"

#include <algorithm>
#include <cmath>

#include "dsp/detector.h"
#include "dsp/filters.h"

namespace veltrano {
namespace {

// At or beyond these the sidechain filter stages are switched off.
constexpr float kHighpassOffAtOrBelowHz = 21.0f;
constexpr float kLowpassOffAtOrAboveHz = 19500.0f;

constexpr float kAutoMakeupFactor = -0.45f;
constexpr float kMaxAutoMakeupDb = 18.0f;
constexpr float kFullDriveDb = -18.0f;  // reduction that drives the shaper fully

constexpr float kLoudnessFlush = 1e-24f;
constexpr float kLoudnessFloor = 1e-7f;  // below this a mean square is too quiet to match
constexpr float kMinMatchGain = 0.125f;
constexpr float kMaxMatchGain = 8.0f;
constexpr float kMatchUnityTolerance = 1e-4f;

inline float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }
inline float drive_of(float gr) { return std::clamp(gr / kFullDriveDb, 0.0f, 1.0f); }

// The larger of two values; a NaN on either side leaves the other.
inline float max_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    return b > a ? b : a;
}
inline float min_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    return b < a ? b : a;
}

inline float shape(float v, float k, float q) {
    return std::tanh(k * (v + q * v * v)) / std::tanh(k);
}

float makeup_gain(const BlockSettings& s) {
    float auto_db = 0.0f;
    if (s.auto_makeup) {
        const float slope = 1.0f - 1.0f / std::max(s.ratio, 1.0f);
        auto_db = std::clamp(kAutoMakeupFactor * s.thresh * slope, 0.0f, kMaxAutoMakeupDb);
    }
    return db_to_gain(s.makeup + auto_db);
}

struct Wet {
    float left;
    float right;
    float gr;
};

// One compressed channel: gain reduction, makeup and the character's shaper.
inline float compress(float v, float makeup, float gr, const BlockSettings& s) {
    return saturate(v * makeup * db_to_gain(gr), drive_of(gr), s.style, s.all_btn);
}

Wet route(DspState& dsp, float left, float right, float fl, float fr, float makeup, const BlockSettings& s) {
    const float mid = (left + right) * 0.5f;
    const float side = (left - right) * 0.5f;
    switch (s.stereo_mode) {
        case kDualMono: {
            const float gr_l = detector_step(dsp.det_a, fl, s);
            const float gr_r = detector_step(dsp.det_b, fr, s);
            const float wl = compress(left, makeup, gr_l, s);
            const float wr = compress(right, makeup, gr_r, s);
            dsp.det_a.feedback = wl;
            dsp.det_b.feedback = wr;
            return {wl, wr, min_ignoring_nan(gr_l, gr_r)};
        }
        case kMidOnly: {
            const float gr = detector_step(dsp.det_a, (fl + fr) * 0.5f, s);
            const float m = compress(mid, makeup, gr, s);
            dsp.det_a.feedback = m;
            return {side + m, m - side, gr};
        }
        case kSideOnly: {
            const float gr = detector_step(dsp.det_b, (fl - fr) * 0.5f, s);
            const float sd = compress(side, makeup, gr, s);
            dsp.det_b.feedback = sd;
            return {mid + sd, mid - sd, gr};
        }
        default: {
            const float gr = detector_step(dsp.det_a, max_ignoring_nan(std::fabs(fl), std::fabs(fr)), s);
            const float wl = compress(left, makeup, gr, s);
            const float wr = compress(right, makeup, gr, s);
            dsp.det_a.feedback = max_ignoring_nan(std::fabs(wl), std::fabs(wr));
            return {wl, wr, gr};
        }
    }
}

// Tracks input and output loudness and returns the gain that levels the
// output to the input (1 unless matching is on and both are audible).
float update_match_gain(DspState& dsp, float left, float right, float out_l, float out_r,
                        const BlockSettings& s) {
    const float c = s.c_loud;
    dsp.loud_in_ms = c * dsp.loud_in_ms + (1.0f - c) * (left * left + right * right) * 0.5f;
    dsp.loud_out_ms = c * dsp.loud_out_ms + (1.0f - c) * (out_l * out_l + out_r * out_r) * 0.5f;
    if (dsp.loud_in_ms < kLoudnessFlush) dsp.loud_in_ms = 0.0f;

    float target = 1.0f;
    if (dsp.loud_out_ms < kLoudnessFlush) {
        dsp.loud_out_ms = 0.0f;
    } else if (s.loud_match && dsp.loud_in_ms > kLoudnessFloor && dsp.loud_out_ms > kLoudnessFloor) {
        target = std::clamp(std::sqrt(dsp.loud_in_ms / dsp.loud_out_ms), kMinMatchGain, kMaxMatchGain);
    }
    // A match gain of 0 or below (a state never reset) counts as unity.
    const float g = dsp.match_gain > 0.0f ? dsp.match_gain : 1.0f;
    // In single precision the glide stalls once a step is below half a unit
    // in the last place (about 1.4e-4 above unity at 48 kHz), which would
    // keep a stray gain applied forever after matching is switched off. A
    // stalled glide has arrived.
    const float next = s.c_match * g + (1.0f - s.c_match) * target;
    dsp.match_gain = next == g ? target : next;
    return dsp.match_gain;
}

}  // namespace

float saturate(float v, float d, uint8_t style, bool all_btn) {
    switch (style) {
        case kPunch: return shape(v, 1.0f + 0.35f * d, 0.0f);
        case kOpto: return shape(v, 1.0f + 0.25f * d, 0.03f * d);
        case kFet:
            if (all_btn) return shape(v, 1.0f + 1.6f * d, 0.11f * d);
            return shape(v, 1.0f + 0.85f * d, 0.06f * d);
        default: return v;
    }
}

StereoSample process_sample(DspState& dsp, float left, float right, float sc_left, float sc_right,
                            const BlockSettings& s) {
    float fl = sc_left;
    float fr = sc_right;
    if (s.sc_hpf > kHighpassOffAtOrBelowHz) {
        fl = run_biquad(dsp.hpf_left, fl);
        fr = run_biquad(dsp.hpf_right, fr);
    }
    if (s.sc_lpf < kLowpassOffAtOrAboveHz) {
        fl = run_biquad(dsp.lpf_left, fl);
        fr = run_biquad(dsp.lpf_right, fr);
    }
    if (s.sc_listen) return {fl, fr, 0.0f};

    const Wet wet = route(dsp, left, right, fl, fr, makeup_gain(s), s);

    const float a = std::clamp(s.mix, 0.0f, 1.0f);
    float out_l = a * wet.left + (1.0f - a) * left;
    float out_r = a * wet.right + (1.0f - a) * right;

    const float match = update_match_gain(dsp, left, right, out_l, out_r, s);
    if (s.loud_match || std::fabs(match - 1.0f) > kMatchUnityTolerance) {
        out_l *= match;
        out_r *= match;
    }
    return {out_l, out_r, wet.gr};
}

}  // namespace veltrano
