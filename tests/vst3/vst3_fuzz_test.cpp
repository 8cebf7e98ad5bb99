// Seeded, bounded fuzzing of the two inputs a host controls most: state
// streams and parameter-change queues.

#include <cmath>
#include <map>
#include <random>

#include "vst3_test_host.h"

namespace {

using namespace vst3_test;

class Vst3Fuzz : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded());
        ASSERT_TRUE(plugin.ready());
        const int32 count = plugin.controller->getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            ParameterInfo info{};
            ASSERT_EQ(plugin.controller->getParameterInfo(i, info), kResultOk);
            ids.push_back(info.id);
            step_counts[info.id] = info.stepCount;
        }
    }

    Module module;
    Plugin plugin{module};
    std::vector<ParamID> ids;
    std::map<ParamID, int32> step_counts;
};

// Any stream either loads (and then saves a valid document again) or fails
// and changes nothing.
TEST_F(Vst3Fuzz, RandomAndTruncatedStateStreamsLoadOrChangeNothing) {
    std::mt19937 rng(20240611);
    plugin.set_plain("thresh", -21.0);
    plugin.set_plain("stereo_mode", 2.0);
    const std::string valid = plugin.state();

    for (int round = 0; round < 400; ++round) {
        std::string doc = valid;
        switch (round % 4) {
            case 0: doc.resize(std::uniform_int_distribution<size_t>(0, valid.size() - 1)(rng)); break;
            case 1:  // flip a few bytes
                for (int k = 0; k < 1 + round % 5; ++k)
                    doc[std::uniform_int_distribution<size_t>(0, doc.size() - 1)(rng)] = char(rng());
                break;
            case 2:  // random bytes
                doc.resize(std::uniform_int_distribution<size_t>(0, 64)(rng));
                for (auto& c : doc) c = char(rng());
                break;
            case 3:  // a valid document cut and joined with another's tail
                doc = valid.substr(0, rng() % valid.size()) + valid.substr(rng() % valid.size());
                break;
        }
        SCOPED_TRACE(doc);
        const std::string before = plugin.state();
        MemoryStream stream(doc);
        stream.chunk = 1 + rng() % 64;
        const tresult result = plugin.component->setState(&stream);
        const std::string after = plugin.state();
        if (result != kResultOk) {
            ASSERT_EQ(after, before);
        } else {
            Plugin other(module);
            ASSERT_TRUE(other.ready());
            ASSERT_EQ(other.load(after), kResultOk);
            ASSERT_EQ(other.state(), after);
        }
    }
}

// Random queues over random blocks: the audio stays finite, nothing crashes,
// and after each block every parameter holds the last point of its queue.
TEST_F(Vst3Fuzz, RandomParameterChangeSequencesEndOnEachQueuesLastPoint) {
    std::mt19937 rng(77);
    ASSERT_EQ(plugin.component->activateBus(kAudio, kInput, 1, true), kResultOk);
    ASSERT_EQ(plugin.setup_and_activate(44100.0, 1024), kResultOk);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    for (int round = 0; round < 150; ++round) {
        const int32 frames = round % 10 == 0 ? 0 : int32(rng() % 1024) + 1;
        ParamChanges changes;
        std::vector<std::pair<ParamID, double>> expected;
        const size_t queue_count = rng() % 6;
        for (size_t q = 0; q < queue_count; ++q) {
            const ParamID id = ids[rng() % ids.size()];
            bool taken = false;
            for (const auto& [seen, value] : expected) taken |= seen == id;
            if (taken) continue;
            std::vector<std::pair<int32, double>> points;
            int32 offset = int32(rng() % 8) - 2;  // a few negative offsets too
            for (size_t p = 0, n = 1 + rng() % 5; p < n; ++p) {
                points.emplace_back(offset, unit(rng));
                offset += int32(rng() % 400);  // may run past the block
            }
            expected.emplace_back(id, points.back().second);
            changes.add(id, std::move(points));
        }

        BusAudio in(2, 1024), out(2, 1024), sidechain(2, 1024);
        for (auto* bus : {&in, &sidechain})
            for (auto& channel : bus->samples)
                for (auto& x : channel) x = float(unit(rng) * 2.0 - 1.0);
        ASSERT_EQ(run_block(*plugin.processor, frames, &in, &out, &sidechain, &changes), kResultOk);

        for (const auto& channel : out.samples)
            for (int32 i = 0; i < frames; ++i) ASSERT_TRUE(std::isfinite(channel[size_t(i)])) << round;
        for (const auto& [id, value] : expected) {
            // Continuous values are kept as set; stepped ones snap to the
            // nearest step, halves going up.
            const double steps = step_counts[id];
            const double want = steps == 0 ? double(float(value)) : std::floor(value * steps + 0.5) / steps;
            ASSERT_NEAR(plugin.controller->getParamNormalized(id), want, 1e-6) << round << " " << id;
        }
    }
}

}  // namespace
