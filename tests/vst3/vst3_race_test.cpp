// The audio thread against the UI thread through the VST3 entry points:
// process runs with host automation in its parameter changes while the UI
// thread makes editor gestures through the parameter setter (reaching the
// host's component handler), reads values and texts, and gets and sets the
// component state. Meant for ThreadSanitizer (the `tsan` preset,
// scripts/tsan.sh) as well as the normal suite.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>

#include "vst3/vst3_component.h"
#include "vst3_test_host.h"

namespace {

using namespace vst3_test;

constexpr int kMinBlocks = 2000;
constexpr int kGestures = 500;
constexpr int kMaxDragSteps = 4;  // values in one knob drag
constexpr int kLoadEveryGestures = 20;
constexpr int32 kMaxBlockFrames = 512;
constexpr int32 kMaxChangedParams = 4;  // a block's automated parameters
constexpr int32 kMaxPointsPerParam = 3;

using Call = RecordingHandler::Call;

// A component handler for a host whose threads may all call it: the host
// side may lock. Records which thread each call came from.
class LockedHandler : public HostObject<IComponentHandler> {
public:
    tresult VST3_API beginEdit(ParamID id) override { return record('b', id, 0.0); }
    tresult VST3_API performEdit(ParamID id, ParamValue value) override { return record('p', id, value); }
    tresult VST3_API endEdit(ParamID id) override { return record('e', id, 0.0); }
    tresult VST3_API restartComponent(int32) override { return kResultOk; }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    tresult record(char kind, ParamID id, double value) {
        std::lock_guard lock(mutex_);
        calls_.push_back({kind, id, value});
        threads_.push_back(std::this_thread::get_id());
        return kResultOk;
    }
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::thread::id> threads_;
};

// Where two call sequences first differ; the length of `b` when `a` starts with all of `b`.
size_t first_difference(const std::vector<Call>& a, const std::vector<Call>& b) {
    return size_t(std::ranges::mismatch(a, b).in2 - b.begin());
}

// A parameter's plain value (what the signal path and the state use) and its
// normalized one (what hosts and the editor read) describe the same setting:
// the normalized value converts back to the plain one.
bool views_agree(const fw::Param& param) { return param.to_plain(param.normalized()) == param.plain(); }

struct ParamView {
    ParamID id;
    fw::Param* param;
};

// The instance behind the component, reached in-process the way the editor
// view reaches it. The component's type information stays hidden inside the
// library, so UBSan's vptr check, which needs it, is left out of these two.
__attribute__((no_sanitize("vptr"))) fw::ParamSetter& setter_of(Plugin& plugin) {
    return static_cast<fw::Vst3Component&>(*plugin.component).param_setter();
}
__attribute__((no_sanitize("vptr"))) std::span<const fw::ParamEntry> param_map_of(Plugin& plugin) {
    return static_cast<fw::Vst3Component&>(*plugin.component).instance().params().param_map();
}

std::vector<ParamView> params_of(Plugin& plugin) {
    std::vector<ParamView> result;
    const auto map = param_map_of(plugin);
    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        plugin.controller->getParameterInfo(i, info);
        if (info.flags & ParameterInfo::kIsProgramChange) continue;  // chooses presets, is none itself
        const auto entry = std::ranges::find_if(map, [&](const fw::ParamEntry& e) { return e.param->host_id() == info.id; });
        if (entry == map.end()) throw std::runtime_error("host parameter without a framework parameter");
        result.push_back({info.id, entry->param});
    }
    return result;
}

struct AudioReport {
    int blocks = 0;
    int failed_blocks = 0;
    int non_finite_samples = 0;
};

class AudioThread {
public:
    AudioThread(IAudioProcessor& processor, std::vector<ParamView> automated)
        : processor_(processor), automated_(std::move(automated)) {}

    void start() { thread_ = std::thread([this] { run(); }); }
    AudioReport join() {
        thread_.join();
        return report_;
    }
    void finish_when_done() { main_done_.store(true, std::memory_order_release); }
    int blocks() const { return blocks_.load(std::memory_order_acquire); }

private:
    void run() {
        std::mt19937 rng(7);
        BusAudio in(2, kMaxBlockFrames), out(2, kMaxBlockFrames), sidechain(2, kMaxBlockFrames);
        for (int n = 0; n < kMinBlocks || !main_done_.load(std::memory_order_acquire); ++n) {
            const int32 frames = 1 + int32(rng() % kMaxBlockFrames);
            fill(in, n);
            ParamChanges changes;
            add_automation(changes, frames, rng);
            if (run_block(processor_, frames, &in, &out, &sidechain, &changes) != kResultOk) ++report_.failed_blocks;
            for (const auto& channel : out.samples)
                for (int32 i = 0; i < frames; ++i)
                    if (!std::isfinite(channel[size_t(i)])) ++report_.non_finite_samples;
            blocks_.store(n + 1, std::memory_order_release);
        }
        report_.blocks = blocks_.load(std::memory_order_relaxed);
    }

    static void fill(BusAudio& bus, int block) {
        for (size_t c = 0; c < bus.samples.size(); ++c)
            for (size_t i = 0; i < bus.samples[c].size(); ++i)
                bus.samples[c][i] = 0.8f * std::sin(0.031f * float(size_t(block) * kMaxBlockFrames + i) + float(c));
    }

    // Automation of parameters no gesture touches: a host does not automate
    // what the user is dragging.
    void add_automation(ParamChanges& changes, int32 frames, std::mt19937& rng) const {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int32 k = 0, n = int32(rng() % (kMaxChangedParams + 1)); k < n; ++k) {
            std::vector<std::pair<int32, double>> points(1 + rng() % kMaxPointsPerParam);
            for (auto& [offset, value] : points) {
                offset = int32(rng() % uint32(frames));
                value = unit(rng);
            }
            std::ranges::sort(points);
            changes.add(automated_[rng() % automated_.size()].id, std::move(points));
        }
    }

    IAudioProcessor& processor_;
    std::vector<ParamView> automated_;
    AudioReport report_;
    std::thread thread_;
    std::atomic<bool> main_done_{false};
    std::atomic<int> blocks_{0};
};

void wait_for_blocks(const AudioThread& audio, int blocks) {
    while (audio.blocks() < blocks) std::this_thread::yield();
}

// One editor gesture as the editor makes it: a knob drag (begin, values,
// end) or a click (set_once). Returns the calls the host must receive.
std::vector<Call> gesture(Plugin& plugin, const ParamView& target, std::mt19937& rng) {
    fw::ParamSetter& setter = setter_of(plugin);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Call> calls{{'b', target.id, 0.0}};
    if (rng() % 4 == 0) {
        setter.set_once(*target.param, unit(rng));
        calls.push_back({'p', target.id, plugin.controller->getParamNormalized(target.id)});
    } else {
        setter.begin_edit(*target.param);
        for (int step = 0, steps = 1 + int(rng() % kMaxDragSteps); step < steps; ++step) {
            setter.set_normalized(*target.param, unit(rng));
            calls.push_back({'p', target.id, plugin.controller->getParamNormalized(target.id)});
        }
        setter.end_edit(*target.param);
    }
    calls.push_back({'e', target.id, 0.0});
    return calls;
}

TEST(Vst3Race, EditorGesturesStateAndAutomationRaceTheAudioThread) {
    Module module;
    ASSERT_TRUE(module.loaded());
    LockedHandler handler;  // outlives the plug-in, which holds a reference
    Plugin plugin(module);
    ASSERT_TRUE(plugin.ready());
    ASSERT_EQ(plugin.controller->setComponentHandler(&handler), kResultOk);
    SpeakerArrangement ins[] = {speaker::kStereo, speaker::kStereo}, outs[] = {speaker::kStereo};
    ASSERT_EQ(plugin.processor->setBusArrangements(ins, 2, outs, 1), kResultTrue);
    ASSERT_EQ(plugin.component->activateBus(kAudio, kInput, 1, true), kResultOk);
    ASSERT_EQ(plugin.setup_and_activate(48000.0, kMaxBlockFrames), kResultOk);

    const std::vector<ParamView> all = params_of(plugin);
    ASSERT_GE(all.size(), 2u);
    ParameterInfo program{};
    ASSERT_EQ(plugin.controller->getParameterInfo(plugin.controller->getParameterCount() - 1, program), kResultOk);
    ASSERT_TRUE(program.flags & ParameterInfo::kIsProgramChange);
    const ParamID program_id = program.id;
    // Gestures take every other parameter, host automation the rest.
    std::vector<ParamView> edited, automated;
    for (size_t i = 0; i < all.size(); ++i) (i % 2 == 0 ? edited : automated).push_back(all[i]);

    AudioThread audio(*plugin.processor, automated);
    audio.start();
    std::mt19937 rng(11);
    std::vector<Call> expected;
    std::vector<std::string> saved{plugin.state()};
    int failed_loads = 0, failed_texts = 0;
    for (int g = 0; g < kGestures; ++g) {
        wait_for_blocks(audio, g * kMinBlocks / kGestures);  // spread over the whole run
        const auto calls = gesture(plugin, edited[rng() % edited.size()], rng);
        expected.insert(expected.end(), calls.begin(), calls.end());

        // What a host's UI thread does meanwhile.
        const ParamView& shown = all[rng() % all.size()];
        String128 text{};
        if (plugin.controller->getParamStringByValue(shown.id, plugin.controller->getParamNormalized(shown.id),
                                                     text) != kResultOk)
            ++failed_texts;
        saved.push_back(plugin.state());
        if (g % kLoadEveryGestures == kLoadEveryGestures - 1 && plugin.load(saved[rng() % saved.size()]) != kResultOk)
            ++failed_loads;
        // A program chosen from the host's list sets a whole preset meanwhile.
        if (g % kLoadEveryGestures == 0) plugin.controller->setParamNormalized(program_id, double(rng() % 7) / 6.0);
    }
    audio.finish_when_done();
    const AudioReport report = audio.join();
    ASSERT_EQ(plugin.processor->setProcessing(false), kResultOk);

    EXPECT_GE(report.blocks, kMinBlocks);
    EXPECT_EQ(report.failed_blocks, 0);
    EXPECT_EQ(report.non_finite_samples, 0);
    EXPECT_EQ(failed_texts, 0);
    EXPECT_EQ(failed_loads, 0);
    // Every gesture reached the handler whole, in order, with the values the
    // editor set, and only ever from the UI thread.
    const std::vector<Call> calls = handler.calls();
    EXPECT_EQ(calls.size(), expected.size());
    EXPECT_EQ(first_difference(calls, expected), expected.size());
    EXPECT_TRUE(std::ranges::all_of(calls, [](const Call& c) { return std::isfinite(c.value); }));
    const auto ui_thread = std::this_thread::get_id();
    EXPECT_TRUE(std::ranges::all_of(handler.threads(), [&](std::thread::id t) { return t == ui_thread; }));
    // Racing writers (automation, loads) left no parameter half-written.
    for (const ParamView& view : all) EXPECT_TRUE(views_agree(*view.param)) << view.param->id();

    // The document saved after the race loads into a fresh instance and
    // comes back unchanged.
    const std::string last = plugin.state();
    Plugin fresh(module);
    ASSERT_TRUE(fresh.ready());
    ASSERT_EQ(fresh.load(last), kResultOk);
    EXPECT_EQ(fresh.state(), last);
    // Plain values, as saved: normalized ones may differ in the last bit
    // after going through the plain scale.
    const std::vector<ParamView> loaded = params_of(fresh);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(loaded[i].param->plain(), all[i].param->plain()) << i;
}

}  // namespace
