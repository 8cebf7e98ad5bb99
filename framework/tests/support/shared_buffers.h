#pragma once
// The ways a host may lay one block's channels over each other: inputs on
// outputs (crossed, in place, a sidechain on the outputs), a sidechain that
// is the main input, and ranges that overlap only in part. Each case places
// the four input channels in one arena whose first two block-long regions
// are the main outputs; each case runs against an instance with buffers of
// its own holding what each input would read, and must match it bit for bit.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace shared_buffers {

// Positions in block lengths from the arena's start: 0 is the left output,
// 1 the right output; 2 to 5 are regions nothing else uses.
struct Placement {
    const char* name;
    double main_left, main_right, sidechain_left, sidechain_right;

    // Some channel overlaps an output in part. Such a block longer than the
    // host announced cannot run in pieces and plays silence instead.
    bool in_part() const {
        for (const double at : {main_left, main_right, sidechain_left, sidechain_right})
            if (at != std::floor(at)) return true;
        return false;
    }
};

inline constexpr Placement kPlacements[] = {
    {"in place", 0, 1, 4, 5},
    {"crossed", 1, 0, 4, 5},
    {"one channel crossed", 1, 3, 4, 5},
    {"the other channel crossed", 2, 0, 4, 5},
    {"one channel in place", 0, 3, 4, 5},
    {"both inputs on the left output", 0, 0, 4, 5},
    {"sidechain on the outputs", 2, 3, 0, 1},
    {"sidechain crossed on the outputs", 2, 3, 1, 0},
    {"sidechain on the outputs, main crossed", 1, 0, 0, 1},
    {"one sidechain channel on an output", 2, 3, 4, 1},
    {"sidechain is the main input", 2, 3, 2, 3},
    {"sidechain is the main input, in place", 0, 1, 0, 1},
    {"everything on the left output", 0, 0, 0, 0},
    {"input across both outputs", 0.5, 3, 4, 5},
    {"input over its own output's end", 0.25, 1.25, 4, 5},
    {"sidechain across both outputs", 2, 3, 0.5, 1.5},
};

// Block lengths to run each case through: more than any maximum a test host
// announces, an empty block and a single frame included.
inline constexpr uint32_t kBlockFrames[] = {512, 5000, 0, 1, 777};
inline constexpr uint32_t kLongestBlock = 5000;
inline constexpr double kRate = 48000.0;

// One region per block length for the outputs and regions 2 to 5, one spare.
class Arena {
public:
    Arena() : samples_(size_t(kRegions) * kLongestBlock) {}

    // Every region its own signal, moving on with the host's time; the
    // quieter regions are where a separate sidechain lives.
    void fill(uint32_t frames, uint64_t start_frame) {
        frames_ = frames;
        for (size_t i = 0; i < size_t(kRegions) * frames; ++i) {
            const size_t region = frames ? i / frames : 0;
            const double t = double(start_frame + i % (frames ? frames : 1)) / kRate;
            const double amplitude = region >= 4 ? 0.25 + 0.3 * double(region - 4) : 0.95 - 0.1 * double(region);
            samples_[i] = float(amplitude * std::sin(2 * M_PI * (180.0 + 90.0 * double(region)) * t + double(i % 7)));
        }
    }
    float* at(double position) { return samples_.data() + size_t(position * frames_); }
    // What a channel placed there reads, in a buffer of its own.
    std::vector<float> copy(double position) { return {at(position), at(position) + frames_}; }

private:
    static constexpr uint32_t kRegions = 7;
    std::vector<float> samples_;
    uint32_t frames_ = 0;
};

// Channel pointers of one block, as a host lays them out.
struct Channels {
    std::array<float*, 2> main_in, main_out, sidechain;
};

// A thread-guard type, the format's instance, its block call and its
// parameter changes: `make()` gives an instance listening to its sidechain,
// `changes(frames)` a block's changes, `run(instance, channels, frames,
// changes)` plays a block, `apply(instance, changes)` applies changes alone.
template <typename Guard, typename Make, typename Changes, typename Run, typename Apply>
void expect_every_placement_plays_as_separate_buffers(uint32_t announced_max_frames, Make make, Changes changes,
                                                      Run run, Apply apply) {
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.name);
        auto separate = make();
        auto shared = make();
        Arena arena;
        uint64_t time = 0;
        for (const uint32_t frames : kBlockFrames) {
            SCOPED_TRACE(frames);
            arena.fill(frames, time);
            time += frames;
            const bool silent = placement.in_part() && frames > announced_max_frames;
            // The reference: every input in a buffer of its own, a little
            // longer than the block so that an empty block still has one.
            std::vector<std::vector<float>> own;
            for (const double at : {placement.main_left, placement.main_right, placement.sidechain_left,
                                    placement.sidechain_right}) {
                own.push_back(arena.copy(at));
                own.back().resize(frames + 1);
            }
            std::vector<std::vector<float>> own_out(2, std::vector<float>(frames + 1));
            const Channels apart{{own[0].data(), own[1].data()},
                                 {own_out[0].data(), own_out[1].data()},
                                 {own[2].data(), own[3].data()}};
            auto reference_changes = changes(frames);
            if (silent)
                apply(*separate, reference_changes);
            else
                run(*separate, apart, frames, reference_changes);

            const Channels over{{arena.at(placement.main_left), arena.at(placement.main_right)},
                                {arena.at(0), arena.at(1)},
                                {arena.at(placement.sidechain_left), arena.at(placement.sidechain_right)}};
            auto shared_changes = changes(frames);
            size_t allocations = 0;
            {
                Guard guard;
                run(*shared, over, frames, shared_changes);
                allocations = guard.allocations();
            }
            EXPECT_EQ(allocations, 0u);
            for (size_t c = 0; c < 2; ++c) {
                if (silent) std::fill(own_out[c].begin(), own_out[c].end(), 0.0f);
                EXPECT_EQ(std::memcmp(arena.at(double(c)), own_out[c].data(), sizeof(float) * frames), 0)
                    << "channel " << c;
            }
        }
    }
}

}  // namespace shared_buffers
