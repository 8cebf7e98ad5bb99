// The audio thread against the main thread through the LV2 entry points:
// runs with control ports the host moves between runs, while the main thread
// saves and restores state. Meant for ThreadSanitizer (scripts/tsan.sh) as
// well as the normal suite.

#include <atomic>
#include <thread>

#include <lv2/atom/atom.h>

#include "lv2_host.h"

namespace lv2_test {
namespace {

constexpr int kMinRuns = 2000;
constexpr int kStateRounds = 300;

TEST(Lv2Race, StateSavedAndRestoredWhileRunning) {
    Host host;
    host.activate();
    const SavedProperty fresh = *host.save();
    SavedProperty fet = fresh;
    const std::string from = R"("style":{"string":"clean"})";
    fet.value.replace(fet.value.find(from), from.size(), R"("style":{"string":"fet"})");

    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    const auto signal = test_signal(48000, 0.05);
    float& mix = host.control("mix");
    std::vector<float>& in_l = host.buffer("in_l");
    std::vector<float>& in_r = host.buffer("in_r");
    std::thread audio([&] {
        for (int i = 0; !stop.load() || i < kMinRuns; ++i) {
            // The host moves a port between runs, as automation does.
            mix = (i % 10) / 10.0f;
            std::copy_n(signal[0].begin(), 256, in_l.begin());
            std::copy_n(signal[1].begin(), 256, in_r.begin());
            host.run(256);
            runs.fetch_add(1);
        }
    });
    int refused = 0, unreadable = 0;
    for (int i = 0; i < kStateRounds; ++i) {
        if (host.restore(i % 2 ? fet : fresh) != LV2_STATE_SUCCESS) ++refused;
        const auto saved = host.save();
        if (!saved || saved->value.rfind(R"({"version":"1.2.0","params":{)", 0) != 0) ++unreadable;
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(unreadable, 0);
    EXPECT_GE(runs.load(), kMinRuns);
    EXPECT_NE(host.document().find(R"("style":{"string":"fet"})"), std::string::npos) << "the last restore holds";
}

}  // namespace
}  // namespace lv2_test
