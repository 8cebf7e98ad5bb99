#pragma once
// A host block's buffers as every format hands them: main inputs, main
// outputs and a sidechain, each a list of channel pointers. The plug-in runs
// in place on the main outputs, so the main inputs are brought there first.
//
// Hosts may hand one buffer to an input and an output. A main input on its
// own output is plain in-place processing; any other sharing (crossed
// channels, a sidechain on an output, overlapping ranges) would let an output
// written first overwrite an input still to be read, so such blocks go
// through copies of the inputs made before anything is written.

#include <array>
#include <cstdint>
#include <vector>

#include "plugin/plugin.h"

namespace fw {

struct HostChannels {
    const float* const* channels = nullptr;  // a null channel: silence
    uint32_t count = 0;
};

struct HostAudio {
    HostChannels main_in;
    float* const* main_out = nullptr;  // every channel present
    uint32_t main_out_count = 0;
    HostChannels sidechain;  // count 0: none; no null channel
    uint32_t frames = 0;
};

// Offsets are 32-bit, so the wider kNoEvent is none that a host's event can
// carry.
inline constexpr uint64_t kNoEvent = UINT64_MAX;

enum class Sharing {
    kNone,     // no input on an output other than its own in-place one
    kWhole,    // inputs on other outputs, each on the whole of one
    kPartial,  // some input overlaps an output in part
};
Sharing sharing_of(const HostAudio& audio) noexcept;

class HostAudioRunner {
public:
    // Main thread, at activation: room for copies of `max_frames` of every
    // channel of `layout`. Longer shared blocks run in pieces of that size,
    // but a piece's outputs would overwrite a later piece's inputs that
    // overlap them in part: such a block, two host faults at once, plays
    // silence (its parameter changes still apply).
    void reserve(const BusLayout& layout, uint32_t max_frames);

    // Audio thread: allocates nothing, whatever the block's length. Hands
    // each piece to `instance.process_split(block, events)`.
    template <typename Instance, typename Events>
    void run(Instance& instance, const HostAudio& audio, Events& events) noexcept;

private:
    template <typename Instance, typename Events>
    void run_in_place(Instance& instance, const HostAudio& audio, Events& events) noexcept;
    // Shared buffers: a piece of the block at a time through the copies.
    template <typename Instance, typename Events>
    void run_through_copies(Instance& instance, const HostAudio& audio, Events& events) noexcept;
    // Copies frames [start, start + frames) of the inputs and brings the main
    // ones onto the outputs; returns the piece as the plug-in sees it.
    ProcessBlock stage_piece(const HostAudio& audio, uint32_t start, uint32_t frames) noexcept;
    // Buffers shared in a way no copy can untangle: silence, changes applied.
    template <typename Events>
    void play_silence(const HostAudio& audio, Events& events) noexcept;

    static constexpr uint32_t kMaxChannels = 8;
    std::vector<float> copies_;
    uint32_t copy_frames_ = 0;
    uint32_t main_slots_ = 0;
    uint32_t sidechain_slots_ = 0;
    std::array<float*, kMaxChannels> piece_out_{};
    std::array<float*, kMaxChannels> piece_sidechain_{};
    AudioBuffer piece_aux_{};
};

// A host's events as one piece of its block sees them: offsets from the
// piece's start; those past its end wait for a later piece unless it is last.
template <typename Events>
struct PieceEvents {
    Events& events;
    uint32_t start;
    uint32_t end;
    bool last;

    uint64_t next_offset() {
        const uint64_t offset = events.next_offset();
        if (offset == kNoEvent || (!last && offset >= end)) return kNoEvent;
        return offset > start ? offset - start : 0;
    }
    void apply_next() { events.apply_next(); }
};

// Brings the main inputs onto the outputs for blocks that share no buffer;
// a missing input channel is silence, never what the output held before.
void copy_main_to_outputs(const HostAudio& audio) noexcept;
void silence_outputs(const HostAudio& audio) noexcept;

template <typename Instance, typename Events>
void HostAudioRunner::run(Instance& instance, const HostAudio& audio, Events& events) noexcept {
    const Sharing sharing = sharing_of(audio);
    if (sharing == Sharing::kNone)
        run_in_place(instance, audio, events);
    else if (copy_frames_ > 0 && (sharing == Sharing::kWhole || audio.frames <= copy_frames_))
        run_through_copies(instance, audio, events);
    else
        play_silence(audio, events);
}

template <typename Instance, typename Events>
void HostAudioRunner::run_in_place(Instance& instance, const HostAudio& audio, Events& events) noexcept {
    copy_main_to_outputs(audio);
    ProcessBlock block;
    block.main = {audio.main_out, audio.main_out_count};
    // The plug-in only reads its auxiliary inputs.
    const AudioBuffer sidechain{const_cast<float* const*>(audio.sidechain.channels), audio.sidechain.count};
    if (sidechain.channel_count > 0) block.aux = {&sidechain, 1};
    block.frames = audio.frames;
    instance.process_split(block, events);
}

template <typename Events>
void HostAudioRunner::play_silence(const HostAudio& audio, Events& events) noexcept {
    silence_outputs(audio);
    while (events.next_offset() != kNoEvent) events.apply_next();
}

template <typename Instance, typename Events>
void HostAudioRunner::run_through_copies(Instance& instance, const HostAudio& audio, Events& events) noexcept {
    uint32_t start = 0;
    do {
        const uint32_t frames = audio.frames - start < copy_frames_ ? audio.frames - start : copy_frames_;
        const ProcessBlock piece = stage_piece(audio, start, frames);
        PieceEvents<Events> piece_events{events, start, start + frames, start + frames == audio.frames};
        instance.process_split(piece, piece_events);
        start += frames;
    } while (start < audio.frames);
}

}  // namespace fw
