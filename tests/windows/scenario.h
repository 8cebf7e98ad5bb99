#pragma once
// What both plug-in formats process on every platform: a deterministic stereo
// input, the settings applied at the first sample, and one threshold change in
// the middle of a block. The input uses only exact integer arithmetic and
// correctly rounded float operations, so it is the same bit for bit wherever
// it is generated.

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fresh_state_document.h"

namespace cross_check {

inline constexpr double kSampleRate = 48000.0;
inline constexpr uint32_t kBlockFrames = 512;
inline constexpr uint32_t kBlocks = 64;
inline constexpr uint32_t kFrames = kBlockFrames * kBlocks;
inline constexpr uint32_t kChannels = 2;

struct Setting {
    std::string_view id;
    double plain;  // enum parameters: the variant index
};

inline constexpr std::array<Setting, 6> kSettings{{
    {"thresh", -30.0}, {"ratio", 6.0}, {"knee", 3.0}, {"atk", 3.0}, {"rel", 60.0}, {"style", 1.0}}};

// The threshold moves at this block and offset within it.
inline constexpr uint32_t kChangeBlock = 40;
inline constexpr uint32_t kChangeOffset = 300;
inline constexpr uint32_t kChangeFrame = kChangeBlock * kBlockFrames + kChangeOffset;
inline constexpr Setting kChange{"thresh", -12.0};

// Bursts of a triangle wave with noise, loud and quiet in turn.
inline float input_sample(uint32_t frame, uint32_t channel) {
    constexpr uint32_t kTrianglePeriod = 200, kBurstFrames = 4096;
    uint32_t hash = (frame + 1u) * 2654435761u ^ (channel + 1u) * 2246822519u;
    hash ^= hash >> 15;
    hash *= 2246822519u;
    hash ^= hash >> 13;
    const float noise = float(int32_t(hash) >> 8) / float(1 << 23);
    const uint32_t phase = (frame + channel * 37u) % kTrianglePeriod;
    const float triangle = float(phase < kTrianglePeriod / 2 ? phase : kTrianglePeriod - phase) / 50.0f - 1.0f;
    const float burst = (frame / kBurstFrames) % 2 == 0 ? 1.0f : 0.125f;
    return burst * (0.5f * triangle + 0.25f * noise);
}

// Planar: all of channel 0, then all of channel 1.
using Signal = std::vector<float>;

inline bool write_signal(const std::string& path, const Signal& signal) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(signal.data()), std::streamsize(signal.size() * sizeof(float)));
    return bool(out);
}

inline bool read_signal(const std::string& path, Signal& signal) {
    std::ifstream in(path, std::ios::binary);
    signal.assign(size_t(kFrames) * kChannels, 0.0f);
    in.read(reinterpret_cast<char*>(signal.data()), std::streamsize(signal.size() * sizeof(float)));
    return bool(in) && in.peek() == std::ifstream::traits_type::eof();
}

// A run with the mid-block change against one without: equal up to the
// change's sample, different within the block that follows it.
inline bool follows_change_from_its_sample(const Signal& changed, const Signal& constant) {
    if (changed.size() != size_t(kFrames) * kChannels || constant.size() != changed.size()) return false;
    bool same_before = true, differs_after = false;
    for (uint32_t c = 0; c < kChannels; ++c) {
        for (uint32_t f = 0; f < kChangeFrame + kBlockFrames; ++f) {
            const size_t i = size_t(c) * kFrames + f;
            if (f < kChangeFrame && changed[i] != constant[i]) same_before = false;
            if (f >= kChangeFrame && changed[i] != constant[i]) differs_after = true;
        }
    }
    return same_before && differs_after;
}

// The rule both formats' adapters derive host parameter ids with.
inline uint32_t host_id_of(std::string_view id) {
    uint32_t h = 0;
    for (const char c : id) h = h * 31u + static_cast<unsigned char>(c);
    return h & 0x7FFFFFFFu;
}

inline constexpr std::array<std::string_view, 22> kParamIds{
    "style", "stereo_mode", "sc_src", "split", "loud_match", "sc_listen", "thresh", "ratio", "knee", "range", "atk",
    "hold", "rel", "auto_rel", "makeup", "auto_makeup", "mix", "sc_hpf", "sc_lpf", "all_btn", "bypass", "hq"};

inline constexpr std::string_view kFreshDocument = test_support::kFreshStateDocument;

}  // namespace cross_check
