#include "demo_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "signal_stats.h"

namespace veltrano::tool {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBeatSeconds = 0.5;  // 120 beats per minute
constexpr int kBeatsPerBar = 4;

// Kick: a sine falling from 110 Hz to 45 Hz, decaying over about 0.2 s.
constexpr double kKickStartHz = 110.0;
constexpr double kKickEndHz = 45.0;
constexpr double kKickSweepSeconds = 0.04;
constexpr double kKickDecaySeconds = 0.18;
constexpr double kKickLevel = 1.0;

// Snare: noise with a 190 Hz body, shorter decay, a little to the right.
constexpr double kSnareBodyHz = 190.0;
constexpr double kSnareDecaySeconds = 0.09;
constexpr double kSnareLevel = 0.6;
constexpr double kSnarePanRight = 0.6;  // share of the snare in the right channel

// Chord: A minor (A3, C4, E4), swelling in over the first second, the
// voices spread across the stereo field.
constexpr double kChordHz[] = {220.0, 261.63, 329.63};
constexpr double kChordPan[] = {0.3, 0.5, 0.7};
constexpr double kChordLevel = 0.12;
constexpr double kChordSwellSeconds = 1.0;

// A small deterministic noise source (linear congruential), in [-1, 1).
struct Noise {
    uint32_t state = 0x1234567u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

double kick(double t) {
    if (t < 0.0) return 0.0;
    // Phase of an exponential sweep from the start to the end frequency.
    const double ratio = kKickEndHz / kKickStartHz;
    const double k = std::log(ratio) / kKickSweepSeconds;
    const double sweep_phase = t < kKickSweepSeconds ? kKickStartHz * (std::exp(k * t) - 1.0) / k
                                                     : kKickStartHz * (ratio - 1.0) / k + kKickEndHz * (t - kKickSweepSeconds);
    return kKickLevel * std::exp(-t / kKickDecaySeconds) * std::sin(kTwoPi * sweep_phase);
}

double snare(double t, Noise& noise) {
    if (t < 0.0) return 0.0;
    const double body = 0.5 * std::sin(kTwoPi * kSnareBodyHz * t);
    return kSnareLevel * std::exp(-t / kSnareDecaySeconds) * (body + 0.7 * noise.next());
}

double chord_voice(size_t voice, double t) {
    const double swell = std::min(1.0, t / kChordSwellSeconds);
    return kChordLevel * swell * std::sin(kTwoPi * kChordHz[voice] * t);
}

void normalize_peak(AudioFile& audio, float peak_db) {
    float peak = 0.0f;
    for (const auto& channel : audio.channels)
        for (const float s : channel) peak = std::max(peak, std::fabs(s));
    if (peak <= 0.0f) return;
    const float gain = std::pow(10.0f, peak_db / 20.0f) / peak;
    for (auto& channel : audio.channels)
        for (float& s : channel) s *= gain;
}

}  // namespace

AudioFile make_demo_signal(uint32_t sample_rate, double seconds) {
    const size_t frames = static_cast<size_t>(seconds * sample_rate);
    AudioFile audio = make_silence(sample_rate, 2, frames);
    Noise noise;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        const double beat_pos = std::fmod(t, kBeatSeconds);
        const int beat = static_cast<int>(t / kBeatSeconds) % kBeatsPerBar;
        // Kicks on beats one and three, snares on two and four.
        const bool snare_beat = beat == 1 || beat == 3;
        const double drum_kick = snare_beat ? 0.0 : kick(beat_pos);
        const double drum_snare = snare_beat ? snare(beat_pos, noise) : 0.0;
        double left = drum_kick + drum_snare * (1.0 - kSnarePanRight);
        double right = drum_kick + drum_snare * kSnarePanRight;
        for (size_t v = 0; v < std::size(kChordHz); ++v) {
            const double voice = chord_voice(v, t);
            left += voice * (1.0 - kChordPan[v]);
            right += voice * kChordPan[v];
        }
        audio.channels[0][i] = static_cast<float>(left);
        audio.channels[1][i] = static_cast<float>(right);
    }
    normalize_peak(audio, kDemoPeakDb);
    return audio;
}

}  // namespace veltrano::tool
