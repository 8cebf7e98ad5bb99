#pragma once
// What the tool reports about a render, measured on the signals themselves:
// a CLAP host cannot see the plug-in's own gain-reduction reading, so the
// tool compares output and input level window by window instead.

#include <cstddef>
#include <optional>

#include "audio_file.h"

namespace veltrano::tool {

// NaN and infinite samples count apart: the levels are of the finite ones.
struct Levels {
    float peak_db;  // dBFS of the largest magnitude over all channels
    float rms_db;   // dBFS of the mean square over all channels and frames
    size_t non_finite = 0;
    size_t first_non_finite_frame = 0;  // with its channel, when there are any
    size_t first_non_finite_channel = 0;
};

// Level change of the output against the input, in dB, over short windows.
// Positive values mean the output is louder (makeup gain can do that).
struct LevelChange {
    float lowest_db;   // the window where the output fell furthest below the input
    float average_db;  // mean over the windows counted
    size_t windows;    // windows whose input was loud enough to compare
};

// Analysis window and the input level below which a window is not compared.
inline constexpr double kLevelChangeWindowSeconds = 0.02;
inline constexpr float kLevelChangeFloorDb = -60.0f;

// dBFS of a linear magnitude; -infinity for silence.
float to_db(float magnitude);

Levels measure_levels(const AudioFile& audio);
// nullopt when no window of the input reaches the floor (silence).
std::optional<LevelChange> measure_level_change(const AudioFile& input, const AudioFile& output);

}  // namespace veltrano::tool
