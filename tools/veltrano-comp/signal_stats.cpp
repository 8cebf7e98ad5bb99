#include "signal_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrano::tool {
namespace {

// Mean square of the finite samples of all channels in frames [start, start + count).
double mean_square(const AudioFile& audio, size_t start, size_t count) {
    double sum = 0.0;
    size_t samples = 0;
    for (const auto& channel : audio.channels)
        for (size_t i = start; i < start + count; ++i) {
            if (!std::isfinite(channel[i])) continue;
            sum += static_cast<double>(channel[i]) * channel[i];
            ++samples;
        }
    return samples ? sum / static_cast<double>(samples) : 0.0;
}

float power_to_db(double mean_square) {
    return mean_square > 0.0 ? static_cast<float>(10.0 * std::log10(mean_square))
                             : -std::numeric_limits<float>::infinity();
}

}  // namespace

float to_db(float magnitude) {
    return magnitude > 0.0f ? 20.0f * std::log10(magnitude) : -std::numeric_limits<float>::infinity();
}

Levels measure_levels(const AudioFile& audio) {
    float peak = 0.0f;
    Levels levels{};
    for (size_t c = 0; c < audio.channels.size(); ++c)
        for (size_t i = 0; i < audio.channels[c].size(); ++i) {
            const float s = audio.channels[c][i];
            if (std::isfinite(s)) {
                peak = std::max(peak, std::fabs(s));
                continue;
            }
            // Frame order first: the earliest frame, then the lowest channel.
            if (levels.non_finite == 0 || i < levels.first_non_finite_frame ||
                (i == levels.first_non_finite_frame && c < levels.first_non_finite_channel)) {
                levels.first_non_finite_frame = i;
                levels.first_non_finite_channel = c;
            }
            ++levels.non_finite;
        }
    levels.peak_db = to_db(peak);
    levels.rms_db = power_to_db(mean_square(audio, 0, audio.frames()));
    return levels;
}

std::optional<LevelChange> measure_level_change(const AudioFile& input, const AudioFile& output) {
    const size_t window = std::max<size_t>(1, static_cast<size_t>(kLevelChangeWindowSeconds * input.sample_rate));
    const size_t frames = std::min(input.frames(), output.frames());
    LevelChange change{std::numeric_limits<float>::infinity(), 0.0f, 0};
    double sum_db = 0.0;
    for (size_t start = 0; start < frames; start += window) {
        const size_t count = std::min(window, frames - start);
        const float in_db = power_to_db(mean_square(input, start, count));
        if (!(in_db >= kLevelChangeFloorDb)) continue;
        const float out_db = power_to_db(mean_square(output, start, count));
        // A window the plug-in silenced entirely counts at the floor rather
        // than as minus infinity, which would swamp the average.
        const float delta = std::max(out_db, kLevelChangeFloorDb) - in_db;
        change.lowest_db = std::min(change.lowest_db, delta);
        sum_db += delta;
        ++change.windows;
    }
    if (change.windows == 0) return std::nullopt;
    change.average_db = static_cast<float>(sum_db / static_cast<double>(change.windows));
    return change;
}

}  // namespace veltrano::tool
