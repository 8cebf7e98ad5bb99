// The audio thread against the main thread through the CLAP entry points:
// process runs with host automation and modulation in its input events while
// the main thread makes editor gestures through the parameter setter, reads
// values and texts, and saves and loads state. CLAP's thread rules hold
// throughout: process on the audio thread only, everything else on the main
// thread, no flush while processing. Meant for ThreadSanitizer (the `tsan`
// preset, scripts/tsan.sh) as well as the normal suite.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "clap/clap_adapter.h"
#include "clap_test_host.h"

namespace {

using clap_test::AnyEvent;
using clap_test::AudioBlock;
using clap_test::InputEvents;
using clap_test::Instance;
using clap_test::OutputEvents;

constexpr int kMinBlocks = 2000;
constexpr int kGestures = 500;
constexpr int kMaxDragSteps = 4;              // values in one knob drag
constexpr size_t kMaxEventsPerGesture = kMaxDragSteps + 2;
constexpr int kLoadEveryGestures = 20;
constexpr uint32_t kMaxBlockFrames = 512;
constexpr uint32_t kMaxEventsPerBlock = 12;
constexpr size_t kMaxHostQueue = 24;          // the host's output list, chosen per block
// Blocks the main thread waits for the audio thread to deliver what it
// expects before it stops waiting and lets the checks report the loss.
constexpr int kDeliveryBlocks = int(fw::clap::ClapParamSetter::kQueueCapacity) + 64;

struct Seen {
    uint16_t type;
    clap_id id;
    double value;
    bool operator==(const Seen&) const = default;
};

Seen seen(const AnyEvent& e) {
    if (e.header.type == CLAP_EVENT_PARAM_VALUE) return {e.header.type, e.value.param_id, e.value.value};
    return {e.header.type, e.gesture.param_id, 0.0};
}

// Where two event sequences first differ; the length of `b` when `a` starts with all of `b`.
size_t first_difference(const std::vector<Seen>& a, const std::vector<Seen>& b) {
    return size_t(std::ranges::mismatch(a, b).in2 - b.begin());
}

// A parameter's plain value (what the signal path and the state use) and its
// normalized one (what hosts and the editor read) describe the same setting:
// the normalized value converts back to the plain one.
bool views_agree(const fw::Param& param) { return param.to_plain(param.normalized()) == param.plain(); }

struct ParamView {
    clap_param_info info;
    fw::Param* param;
};

// Every parameter with its host info and the object the editor's setter takes.
std::vector<ParamView> params_of(const Instance& p) {
    std::vector<ParamView> result;
    const auto map = fw::clap::ClapAdapter::from(p.plugin).instance().params().param_map();
    for (uint32_t i = 0; i < p.params->count(p.plugin); ++i) {
        clap_param_info info{};
        p.params->get_info(p.plugin, i, &info);
        const auto entry = std::ranges::find_if(map, [&](const fw::ParamEntry& e) { return e.param->host_id() == info.id; });
        if (entry == map.end()) throw std::runtime_error("host parameter without a framework parameter");
        result.push_back({info, entry->param});
    }
    return result;
}

// What the audio thread saw, read by the main thread only after it joined.
struct AudioReport {
    std::vector<Seen> delivered;
    int blocks = 0;
    int failed_blocks = 0;
    int non_finite_samples = 0;
    int misplaced_events = 0;  // off the core space or past the block
};

class AudioThread {
public:
    AudioThread(Instance& p, std::vector<ParamView> automated, std::vector<ParamView> all)
        : p_(p), automated_(std::move(automated)), all_(std::move(all)) {
        report_.delivered.reserve(kGestures * kMaxEventsPerGesture);
    }

    void start() { thread_ = std::thread([this] { run(); }); }
    AudioReport join() {
        thread_.join();
        return std::move(report_);
    }
    void finish_when_done() { main_done_.store(true, std::memory_order_release); }
    size_t delivered() const { return delivered_count_.load(std::memory_order_acquire); }
    int blocks() const { return blocks_.load(std::memory_order_acquire); }
    bool running() const { return !stopped_.load(std::memory_order_acquire); }

private:
    void run() {
        std::mt19937 rng(7);
        AudioBlock block(kMaxBlockFrames);
        for (int n = 0; n < kMinBlocks || !main_done_.load(std::memory_order_acquire); ++n) {
            block.frames = 1 + rng() % kMaxBlockFrames;
            block.fill_loud(uint32_t(n) * kMaxBlockFrames);
            InputEvents in;
            add_automation(in, block.frames, rng);
            OutputEvents out(1 + rng() % kMaxHostQueue);
            if (p_.process(block, in, out) != CLAP_PROCESS_CONTINUE) ++report_.failed_blocks;
            check_audio(block);
            collect(out, block.frames);
            blocks_.store(n + 1, std::memory_order_release);
        }
        report_.blocks = blocks_.load(std::memory_order_relaxed);
        stopped_.store(true, std::memory_order_release);
    }

    // Value changes for parameters no gesture touches (a host does not
    // automate what the user is dragging), modulation for any of them.
    void add_automation(InputEvents& in, uint32_t frames, std::mt19937& rng) const {
        std::vector<uint32_t> times(rng() % kMaxEventsPerBlock);
        for (uint32_t& t : times) t = rng() % frames;
        std::ranges::sort(times);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (const uint32_t t : times) {
            if (rng() % 3 == 0) {
                const clap_param_info& info = all_[rng() % all_.size()].info;
                in.mod(t, info.id, (unit(rng) - 0.5) * (info.max_value - info.min_value));
            } else {
                const clap_param_info& info = automated_[rng() % automated_.size()].info;
                in.value(t, info.id, info.min_value + unit(rng) * (info.max_value - info.min_value));
            }
        }
    }

    void check_audio(const AudioBlock& block) {
        for (const auto& channel : block.output)
            for (uint32_t i = 0; i < block.frames; ++i)
                if (!std::isfinite(channel[i])) ++report_.non_finite_samples;
    }

    void collect(const OutputEvents& out, uint32_t frames) {
        for (const AnyEvent& e : out.events) {
            if (e.header.space_id != CLAP_CORE_EVENT_SPACE_ID || e.header.time >= frames) ++report_.misplaced_events;
            report_.delivered.push_back(seen(e));
        }
        delivered_count_.store(report_.delivered.size(), std::memory_order_release);
    }

    Instance& p_;
    std::vector<ParamView> automated_, all_;
    AudioReport report_;
    std::thread thread_;
    std::atomic<bool> main_done_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<size_t> delivered_count_{0};
    std::atomic<int> blocks_{0};
};

// The main thread waits on audio progress only, never on a clock; it stops
// waiting once the audio thread has run a bounded number of blocks more.
void wait_for_delivery(const AudioThread& audio, size_t target) {
    const int give_up_at = audio.blocks() + kDeliveryBlocks;
    while (audio.delivered() < target && audio.blocks() < give_up_at && audio.running()) std::this_thread::yield();
}
void wait_for_blocks(const AudioThread& audio, int blocks) {
    while (audio.blocks() < blocks && audio.running()) std::this_thread::yield();
}

// One editor gesture as the editor makes it: a knob drag (begin, values,
// end) or a click (set_once). Returns the events the host must receive.
std::vector<Seen> gesture(const Instance& p, const ParamView& target, std::mt19937& rng) {
    fw::ParamSetter& setter = fw::clap::ClapAdapter::from(p.plugin).param_setter();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const clap_id id = target.info.id;
    const auto value_now = [&] {
        double v = NAN;
        p.params->get_value(p.plugin, id, &v);
        return v;
    };
    std::vector<Seen> events{{CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0}};
    if (rng() % 4 == 0) {
        setter.set_once(*target.param, unit(rng));
        events.push_back({CLAP_EVENT_PARAM_VALUE, id, value_now()});
    } else {
        setter.begin_edit(*target.param);
        for (int step = 0, steps = 1 + int(rng() % kMaxDragSteps); step < steps; ++step) {
            setter.set_normalized(*target.param, unit(rng));
            events.push_back({CLAP_EVENT_PARAM_VALUE, id, value_now()});
        }
        setter.end_edit(*target.param);
    }
    events.push_back({CLAP_EVENT_PARAM_GESTURE_END, id, 0.0});
    return events;
}

TEST(ClapRace, EditorGesturesStateAndAutomationRaceTheAudioThread) {
    Instance p;
    const std::vector<ParamView> all = params_of(p);
    ASSERT_GE(all.size(), 2u);
    // Gestures take every other parameter, host automation the rest.
    std::vector<ParamView> edited, automated;
    for (size_t i = 0; i < all.size(); ++i) (i % 2 == 0 ? edited : automated).push_back(all[i]);
    p.run();

    AudioThread audio(p, automated, all);
    audio.start();
    std::mt19937 rng(11);
    std::vector<Seen> expected;
    std::vector<std::string> saved{p.save()};
    int failed_loads = 0, failed_texts = 0;
    for (int g = 0; g < kGestures; ++g) {
        // Spread over the whole run, and never more than the setter queues.
        wait_for_blocks(audio, g * kMinBlocks / kGestures);
        constexpr size_t kRoom = fw::clap::ClapParamSetter::kQueueCapacity - kMaxEventsPerGesture;
        if (expected.size() > kRoom) wait_for_delivery(audio, expected.size() - kRoom);
        const ParamView& target = edited[rng() % edited.size()];
        const auto events = gesture(p, target, rng);
        expected.insert(expected.end(), events.begin(), events.end());

        // What a host's main thread does meanwhile.
        const ParamView& shown = all[rng() % all.size()];
        char text[CLAP_NAME_SIZE] = {};
        double value = NAN;
        if (!p.params->get_value(p.plugin, shown.info.id, &value) ||
            !p.params->value_to_text(p.plugin, shown.info.id, value, text, sizeof text))
            ++failed_texts;
        saved.push_back(p.save());
        if (g % kLoadEveryGestures == kLoadEveryGestures - 1 && !p.load(saved[rng() % saved.size()])) ++failed_loads;
    }
    wait_for_delivery(audio, expected.size());
    audio.finish_when_done();
    const AudioReport report = audio.join();
    p.stop_processing();

    EXPECT_GE(report.blocks, kMinBlocks);
    EXPECT_EQ(report.failed_blocks, 0);
    EXPECT_EQ(report.non_finite_samples, 0);
    EXPECT_EQ(report.misplaced_events, 0);
    EXPECT_EQ(failed_texts, 0);
    EXPECT_EQ(failed_loads, 0);
    // Every gesture arrived whole and in order, with the values the editor set.
    EXPECT_EQ(report.delivered.size(), expected.size());
    EXPECT_EQ(first_difference(report.delivered, expected), expected.size());
    EXPECT_TRUE(std::ranges::all_of(report.delivered, [](const Seen& s) { return std::isfinite(s.value); }));

    // Racing writers (automation, loads) left no parameter half-written.
    for (const ParamView& view : all) EXPECT_TRUE(views_agree(*view.param)) << view.info.name;

    // The document saved after the race loads into a fresh instance and
    // comes back unchanged.
    const std::string last = p.save();
    Instance fresh;
    ASSERT_TRUE(fresh.load(last));
    EXPECT_EQ(fresh.save(), last);
    // Plain values, as saved: CLAP values of continuous parameters are
    // normalized and may differ in the last bits after the plain scale.
    const std::vector<ParamView> loaded = params_of(fresh);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(loaded[i].param->plain(), all[i].param->plain()) << all[i].info.name;
}

}  // namespace
