#pragma once
// A test signal with something for a compressor to do: a drum-like pattern of
// decaying kicks and snares over a sustained chord, peaking near -3 dBFS.

#include "audio_file.h"

namespace veltrano::tool {

inline constexpr uint32_t kDemoSampleRate = 48000;
inline constexpr double kDemoSeconds = 8.0;
inline constexpr float kDemoPeakDb = -3.0f;

// Stereo; the same every time it is made.
AudioFile make_demo_signal(uint32_t sample_rate = kDemoSampleRate, double seconds = kDemoSeconds);

}  // namespace veltrano::tool
