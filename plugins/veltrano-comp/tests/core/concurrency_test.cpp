// The audio thread against the host's and the editor's threads at once:
// automation, editor gestures, state loads and meter reads. Meant to run
// under ThreadSanitizer (the `tsan` preset) as well as in the normal suite.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "comp_plugin.h"
#include "identity.h"
#include "plugin/instance.h"

namespace veltrano {
namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 256;

struct NoEvents {
    uint64_t next_offset() const { return fw::PluginInstance::kNoEvent; }
    void apply_next() {}
};

TEST(ConcurrencyTest, AudioThreadRacesHostEditorAndStateLoads) {
    fw::PluginInstance instance{std::make_unique<CompPlugin>(), comp_info()};
    auto& plugin = static_cast<CompPlugin&>(instance.plugin());
    auto& params = *plugin.params_handle;
    ASSERT_TRUE(instance.activate({"Stereo with sidechain", 2, 2}, kRate, 0));
    const std::string saved = instance.save_state().value();

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(kBlock), r(kBlock), sl(kBlock), sr(kBlock);
        float* main[2] = {l.data(), r.data()};
        float* side[2] = {sl.data(), sr.data()};
        const fw::AudioBuffer aux{side, 2};
        uint32_t t = 0;
        while (!stop.load()) {
            for (uint32_t i = 0; i < kBlock; ++i, ++t)
                l[i] = r[i] = sl[i] = sr[i] = 0.8f * std::sin(0.03f * float(t));
            NoEvents none;
            instance.process_split({{main, 2}, {&aux, 1}, kBlock}, none);
            blocks.fetch_add(1);
        }
    });
    std::thread automation([&] {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const auto map = params.param_map();
        for (int i = 0; i < 20000; ++i) map[rng() % map.size()].param->set_normalized(unit(rng));
    });
    std::thread editor([&] {
        HistoryRows rows;
        for (int i = 0; i < 2000; ++i) {
            plugin.history->snapshot(rows);
            const auto m = read_meters(*plugin.meters);
            EXPECT_LE(m.gr_db, 0.0f);
            params.editor_state.set_size({800u + uint32_t(i % 100), 450u});
        }
    });
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(instance.load_state(saved));
        EXPECT_TRUE(instance.save_state().has_value());
    }
    automation.join();
    editor.join();
    while (blocks.load() < 100) std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_FALSE(std::isnan(plugin.meters->output_meter.load()));
}

}  // namespace
}  // namespace veltrano
