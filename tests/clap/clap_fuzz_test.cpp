// Seeded, bounded random input through the host interface: damaged state
// streams and random parameter event sequences. Nothing may crash, a failed
// load changes nothing, and values stay on the CLAP scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "clap_test_host.h"

namespace {

using clap_test::AudioBlock;
using clap_test::clap_container;
using clap_test::InputEvents;
using clap_test::Instance;
using clap_test::MemoryIStream;
using clap_test::OutputEvents;

constexpr uint32_t kSeed = 20240611;

void expect_load_is_all_or_nothing(Instance& p, std::string bytes, size_t chunk) {
    const auto before = p.values();
    MemoryIStream in(std::move(bytes), chunk);
    if (!p.state->load(p.plugin, &in.stream)) {
        EXPECT_EQ(p.values(), before);
    }
}

TEST(ClapFuzz, DamagedStateStreamsNeverCrashAndFailuresChangeNothing) {
    std::mt19937 rng(kSeed);
    Instance p;
    const std::string valid = p.save();
    // Every truncation of a valid stream fails.
    for (size_t length = 0; length < valid.size(); ++length) {
        const auto before = p.values();
        EXPECT_FALSE(p.load(valid.substr(0, length))) << length;
        EXPECT_EQ(p.values(), before);
    }
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        // Random bytes, with and without a plausible length in front.
        std::string noise(std::uniform_int_distribution<size_t>(0, 80)(rng), '\0');
        for (char& c : noise) c = static_cast<char>(byte(rng));
        expect_load_is_all_or_nothing(p, noise, 1 + rng() % 16);
        expect_load_is_all_or_nothing(p, clap_container(noise), 1 + rng() % 16);
        // A valid document with a few bytes changed.
        std::string mutated = valid;
        for (int i = 0; i < 3; ++i) mutated[8 + rng() % (mutated.size() - 8)] = static_cast<char>(byte(rng));
        expect_load_is_all_or_nothing(p, mutated, 1 + rng() % 64);
    }
}

TEST(ClapFuzz, RandomParameterEventsKeepValuesInRangeAndAudioFinite) {
    std::mt19937 rng(kSeed);
    Instance p;
    p.run();
    std::vector<clap_param_info> infos(p.params->count(p.plugin));
    for (uint32_t i = 0; i < infos.size(); ++i) p.params->get_info(p.plugin, i, &infos[i]);
    const double odd_values[] = {NAN, INFINITY, -INFINITY, 1e30, -1e30, -0.0};
    std::uniform_real_distribution<double> unit(-0.5, 1.5);

    for (int round = 0; round < 200; ++round) {
        const uint32_t frames = 1 + rng() % 1024;
        AudioBlock block(frames);
        block.fill_loud(round * 1024);
        std::vector<uint32_t> times(rng() % 24);
        for (uint32_t& t : times) t = rng() % (frames + 8);  // some land past the block
        std::ranges::sort(times);
        InputEvents events;
        for (uint32_t t : times) {
            const clap_param_info& info = infos[rng() % infos.size()];
            const clap_id id = rng() % 10 == 0 ? clap_id(rng()) : info.id;
            double v = unit(rng) * (info.max_value + 1.0);
            if (rng() % 8 == 0) v = odd_values[rng() % std::size(odd_values)];
            if (rng() % 3 == 0)
                events.mod(t, id, v - info.max_value / 2);
            else
                events.value(t, id, v);
        }
        OutputEvents out;
        ASSERT_EQ(p.process(block, events, out), CLAP_PROCESS_CONTINUE);
        for (const auto& channel : block.output)
            ASSERT_TRUE(std::ranges::all_of(channel, [](float s) { return std::isfinite(s); })) << round;
        for (const clap_param_info& info : infos) {
            double v = NAN;
            ASSERT_TRUE(p.params->get_value(p.plugin, info.id, &v));
            ASSERT_GE(v, info.min_value) << info.name;
            ASSERT_LE(v, info.max_value) << info.name;
            if (info.flags & CLAP_PARAM_IS_STEPPED) {
                ASSERT_EQ(v, std::round(v)) << info.name;
            }
        }
    }
}

}  // namespace
