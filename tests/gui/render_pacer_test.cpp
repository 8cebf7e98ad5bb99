// Frames that only time moved wait for a slow renderer once it has used its
// credit; a fast one shows every 25 ms frame, and a hardware driver is never
// throttled. A render is charged with its own threads' CPU time, never the
// host's.

#include "gui/render_pacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "gui/gl_renderer.h"
#include "gui/render_cost.h"

namespace {

using fw::gui::RenderCost;
using fw::gui::RenderPacer;
using fw::gui::ThreadId;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr auto kFramePeriod = milliseconds(25);

// Every due frame of a moving picture for `seconds`, each render costing
// `cost` (by default its duration): the frames shown of those due.
template <typename Cost>
double shown_share(RenderPacer pacer, microseconds render, double seconds, Cost cost) {
    RenderPacer::Clock::time_point t{};
    int due = 0, shown = 0;
    for (; t < RenderPacer::Clock::time_point{} + std::chrono::duration<double>(seconds); t += kFramePeriod) {
        ++due;
        if (!pacer.may_present(t)) continue;
        pacer.presented(t + render, cost());
        ++shown;
    }
    return double(shown) / due;
}

double render_share(microseconds render, double seconds) {
    const double cost = std::chrono::duration<double>(render).count();
    return shown_share(RenderPacer(), render, seconds, [cost] { return cost; }) * cost / 0.025;
}

TEST(RenderPacer, AMovingPictureIsRenderedWithinItsShareOfTheGuiThread) {
    EXPECT_DOUBLE_EQ(render_share(microseconds(500), 20.0), 0.02) << "a fast renderer shows every frame";
    // Software OpenGL, 20 ms a render: in the long run its share, give or
    // take the 25 ms tick and the first burst.
    const double slow = render_share(milliseconds(20), 20.0);
    EXPECT_GT(slow, RenderPacer::kRenderShare * 0.8);
    EXPECT_LT(slow, RenderPacer::kRenderShare * 1.2);
}

TEST(RenderPacer, APictureThatStartsMovingIsShownAtOnce) {
    RenderPacer pacer;
    RenderPacer::Clock::time_point t{};
    // A few slow renders right after opening (the first frame, an exposure, a change).
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pacer.may_present(t)) << i;
        pacer.presented(t + milliseconds(20), 0.020);
        t += milliseconds(35);
    }
    // Then a long still spell: the credit is back.
    t += std::chrono::seconds(5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(pacer.may_present(t)) << i;
        pacer.presented(t + milliseconds(20), 0.020);
        t += milliseconds(25);
    }
}

TEST(RenderPacer, AHardwareDriverIsNeverThrottled) {
    // Whatever a render seems to cost (a loaded machine, a slow first frame).
    EXPECT_DOUBLE_EQ(shown_share(RenderPacer(false), milliseconds(1), 10.0, [] { return 0.5; }), 1.0);
}

// A process of the test's making: threads with CPU clocks it advances.
class FakeThreads final : public fw::gui::ThreadClocks {
public:
    ThreadId current() const override { return kGuiThread; }
    std::vector<ThreadId> all() const override {
        std::vector<ThreadId> ids;
        for (const auto& [id, seconds] : cpu) ids.push_back(id);
        return ids;
    }
    double cpu_seconds(ThreadId thread) const override {
        const auto found = cpu.find(thread);
        return found == cpu.end() ? 0.0 : found->second;
    }

    static constexpr ThreadId kGuiThread = 100;
    std::map<ThreadId, double> cpu{{kGuiThread, 0.0}};
};

// A host with four busy threads of its own (and its audio thread) opens the
// editor; the renderer starts two threads. Per frame: the GUI thread spends
// 1 ms, each renderer thread 2 ms, and every host thread a full frame period.
struct BusyHost {
    static constexpr ThreadId kAudio = 7;
    static constexpr ThreadId kHostThreads[] = {3, 4, 205, 206};
    static constexpr ThreadId kRendererThreads[] = {150, 151};

    explicit BusyHost(bool software) {
        threads.cpu[kAudio] = 0.0;
        for (const ThreadId id : kHostThreads) threads.cpu[id] = 0.0;
        cost.renderer_starting();
        for (const ThreadId id : kRendererThreads) threads.cpu[id] = 0.5;  // their start-up
        cost.renderer_started(software);
    }
    // One render's readings, and what it was charged.
    double render() {
        const double before = cost.seconds();
        threads.cpu[FakeThreads::kGuiThread] += 0.001;
        for (const ThreadId id : kRendererThreads) threads.cpu[id] += 0.002;
        for (const ThreadId id : kHostThreads) threads.cpu[id] += 0.025;
        threads.cpu[kAudio] += 0.003;
        return cost.seconds() - before;
    }

    FakeThreads threads;
    RenderCost cost{threads};
};

TEST(RenderCost, ARenderIsChargedWithItsOwnThreadsOnly) {
    BusyHost software(true);
    EXPECT_NEAR(software.render(), 0.005, 1e-12) << "the GUI thread and the software renderer's threads";
    BusyHost hardware(false);
    EXPECT_NEAR(hardware.render(), 0.001, 1e-12) << "a hardware driver's work is not on our threads";
}

TEST(RenderCost, ABusyHostLeavesTheFrameRateAlone) {
    // 5 ms a render is 20 % of a core at 40 frames a second: within the
    // share, every frame is shown, however busy the host's threads are.
    BusyHost host(true);
    EXPECT_DOUBLE_EQ(shown_share(RenderPacer(true), milliseconds(5), 10.0, [&] { return host.render(); }), 1.0);
    // Charged with the whole process, the same renders would be cut to a
    // few frames a second.
    FakeThreads& threads = host.threads;
    const auto whole_process = [&] {
        double before = 0.0, after = 0.0;
        for (const auto& [id, seconds] : threads.cpu) before += seconds;
        host.render();
        for (const auto& [id, seconds] : threads.cpu) after += seconds;
        return after - before;
    };
    EXPECT_LT(shown_share(RenderPacer(true), milliseconds(5), 10.0, whole_process), 0.2);
}

#if !defined(_WIN32)
// The system's clocks: a thread that was there before the renderer started
// is never charged; one the renderer started is. Both spin the same CPU
// time, after the first reading.
TEST(RenderCost, TheSystemsThreadClocksTellTheRenderersThreadsFromTheHosts) {
    constexpr double kSpin = 0.1;  // seconds of CPU each busy thread spends
    std::atomic<bool> go{false}, stop{false};
    std::atomic<int> spun{0};
    const auto start_spinning = [&] {
        return std::thread([&] {
            while (!go) std::this_thread::sleep_for(milliseconds(1));
            const auto& clocks = fw::gui::system_thread_clocks();
            const ThreadId self = clocks.current();
            const double start = clocks.cpu_seconds(self);
            while (clocks.cpu_seconds(self) - start < kSpin) {
            }
            ++spun;
            while (!stop) std::this_thread::sleep_for(milliseconds(1));
        });
    };
    std::thread host_thread = start_spinning();
    RenderCost cost;
    cost.renderer_starting();
    std::thread renderer_thread = start_spinning();
    cost.renderer_started(true);
    const double before = cost.seconds();
    go = true;
    // Waiting costs this (charged) thread next to nothing.
    while (spun < 2) std::this_thread::sleep_for(milliseconds(5));
    const double charged = cost.seconds() - before;
    stop = true;
    host_thread.join();
    renderer_thread.join();
    EXPECT_GT(charged, kSpin * 0.9) << "the renderer's thread is charged";
    EXPECT_LT(charged, kSpin * 1.4) << "the host's thread is not";
}
#endif

TEST(RenderCost, SoftwareRenderersAreKnownByName) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true}, {"softpipe", true}, {"Mesa X11 Software Rasterizer", true},
        {"GDI Generic", true}, {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false}, {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fw::gui::is_software_renderer(c.renderer), c.software) << c.renderer;
}

}  // namespace
