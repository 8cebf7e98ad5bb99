#include "plugin/host_audio.h"

#include <algorithm>
#include <cstring>

namespace fw {
namespace {

// Enough for any host that announces a sensible maximum, and a bound on
// what one that announces billions of frames costs.
constexpr uint32_t kMinCopyFrames = 1024;
constexpr uint32_t kMaxCopyFrames = 65536;

// The two channels' ranges of `frames` samples share memory.
bool overlap(const float* a, const float* b, uint32_t frames) {
    const auto from_a = reinterpret_cast<uintptr_t>(a);
    const auto from_b = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = uintptr_t(frames) * sizeof(float);
    return from_a < from_b + bytes && from_b < from_a + bytes;
}

// How an input lies over the outputs; its own in-place output does not count.
Sharing sharing_of(const float* in, const HostAudio& audio, uint32_t in_place_channel) {
    if (in == nullptr) return Sharing::kNone;
    Sharing found = Sharing::kNone;
    for (uint32_t c = 0; c < audio.main_out_count; ++c) {
        const float* out = audio.main_out[c];
        if ((c == in_place_channel && in == out) || !overlap(in, out, audio.frames)) continue;
        if (in != out) return Sharing::kPartial;
        found = Sharing::kWhole;
    }
    return found;
}

}  // namespace

Sharing sharing_of(const HostAudio& audio) noexcept {
    Sharing found = Sharing::kNone;
    const auto note = [&](Sharing s) { found = std::max(found, s); };
    for (uint32_t c = 0; c < audio.main_in.count; ++c) note(sharing_of(audio.main_in.channels[c], audio, c));
    constexpr uint32_t kNotInPlace = UINT32_MAX;
    for (uint32_t c = 0; c < audio.sidechain.count; ++c) note(sharing_of(audio.sidechain.channels[c], audio, kNotInPlace));
    return found;
}

void copy_main_to_outputs(const HostAudio& audio) noexcept {
    for (uint32_t c = 0; c < audio.main_out_count; ++c) {
        const float* in = c < audio.main_in.count ? audio.main_in.channels[c] : nullptr;
        float* out = audio.main_out[c];
        if (in == nullptr)
            std::fill_n(out, audio.frames, 0.0f);
        else if (in != out)
            std::memmove(out, in, sizeof(float) * audio.frames);
    }
}

void silence_outputs(const HostAudio& audio) noexcept {
    for (uint32_t c = 0; c < audio.main_out_count; ++c) std::fill_n(audio.main_out[c], audio.frames, 0.0f);
}

void HostAudioRunner::reserve(const BusLayout& layout, uint32_t max_frames) {
    main_slots_ = std::min(layout.main_channels, kMaxChannels);
    sidechain_slots_ = std::min(layout.sidechain_channels, kMaxChannels);
    copy_frames_ = std::clamp(max_frames, kMinCopyFrames, kMaxCopyFrames);
    copies_.assign(size_t(copy_frames_) * (main_slots_ + sidechain_slots_), 0.0f);
}

// Channels past the layout's own have no copy: shared, they play silence.
ProcessBlock HostAudioRunner::stage_piece(const HostAudio& audio, uint32_t start, uint32_t frames) noexcept {
    const auto copy_of = [&](uint32_t slot) { return copies_.data() + size_t(slot) * copy_frames_; };
    const auto take = [&](const float* from, uint32_t slot) {
        if (from != nullptr) std::memcpy(copy_of(slot), from + start, sizeof(float) * frames);
        return from != nullptr;
    };
    // Every input is read before any output is written.
    const uint32_t main_copied = std::min(audio.main_in.count, main_slots_);
    std::array<bool, kMaxChannels> main_present{};
    for (uint32_t c = 0; c < main_copied; ++c) main_present[c] = take(audio.main_in.channels[c], c);
    const uint32_t sidechain_copied = std::min(audio.sidechain.count, sidechain_slots_);
    for (uint32_t c = 0; c < sidechain_copied; ++c) {
        take(audio.sidechain.channels[c], main_slots_ + c);
        piece_sidechain_[c] = copy_of(main_slots_ + c);
    }

    for (uint32_t c = 0; c < audio.main_out_count; ++c) {
        float* out = audio.main_out[c] + start;
        if (c < main_copied && main_present[c])
            std::memcpy(out, copy_of(c), sizeof(float) * frames);
        else
            std::fill_n(out, frames, 0.0f);
        if (c < kMaxChannels) piece_out_[c] = out;
    }

    ProcessBlock piece;
    piece.main = {piece_out_.data(), std::min(audio.main_out_count, kMaxChannels)};
    piece_aux_ = {piece_sidechain_.data(), sidechain_copied};
    if (sidechain_copied > 0) piece.aux = {&piece_aux_, 1};
    piece.frames = frames;
    return piece;
}

}  // namespace fw
