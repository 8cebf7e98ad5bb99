#pragma once
// Audio as the tool keeps it between files and the plug-in: one vector of
// 32-bit float samples per channel, all of the same length.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrano::tool {

struct AudioFile {
    uint32_t sample_rate = 0;
    std::vector<std::vector<float>> channels;

    size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
    uint32_t channel_count() const { return static_cast<uint32_t>(channels.size()); }
    double seconds() const { return sample_rate ? static_cast<double>(frames()) / sample_rate : 0.0; }
};

// A silent file of the given shape.
inline AudioFile make_silence(uint32_t sample_rate, uint32_t channel_count, size_t frames) {
    AudioFile file;
    file.sample_rate = sample_rate;
    file.channels.assign(channel_count, std::vector<float>(frames, 0.0f));
    return file;
}

}  // namespace veltrano::tool
