// Editor gestures through the CLAP parameter setter: applied at once,
// reported to the host as begin/value/end output events from process or
// from a flush the setter asks for (from the main thread only) while the
// host is not processing; always balanced, even when the host falls far
// behind or the editor closes mid-gesture.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "clap/clap_adapter.h"
#include "clap_test_host.h"

namespace {

using clap_test::AnyEvent;
using clap_test::AudioBlock;
using clap_test::host_id_for;
using clap_test::InputEvents;
using clap_test::Instance;
using clap_test::OutputEvents;

fw::Param& param(const clap_plugin* plugin, std::string_view id) {
    for (const auto& entry : fw::clap::ClapAdapter::from(plugin).instance().params().param_map())
        if (entry.id == id) return *entry.param;
    throw std::runtime_error("no such parameter");
}
fw::Param& param(const Instance& p, std::string_view id) { return param(p.plugin, id); }

fw::ParamSetter& setter(const Instance& p) { return fw::clap::ClapAdapter::from(p.plugin).param_setter(); }

struct Seen {
    uint16_t type;
    clap_id id;
    double value;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen(const OutputEvents& out) {
    std::vector<Seen> result;
    for (const AnyEvent& e : out.events) {
        EXPECT_EQ(e.header.space_id, CLAP_CORE_EVENT_SPACE_ID);
        EXPECT_EQ(e.header.time, 0u);
        if (e.header.type == CLAP_EVENT_PARAM_VALUE) {
            EXPECT_EQ(e.value.note_id, -1);
            result.push_back({e.header.type, e.value.param_id, e.value.value});
        } else {
            result.push_back({e.header.type, e.gesture.param_id, 0.0});
        }
    }
    return result;
}

TEST(ClapGestures, WhileNotProcessingTheHostIsAskedToFlushAndGetsTheGesture) {
    Instance p;
    fw::Param& thresh = param(p, "thresh");
    setter(p).begin_edit(thresh);
    setter(p).set_normalized(thresh, 0.25f);
    setter(p).set_normalized(thresh, 0.5f);
    setter(p).end_edit(thresh);
    EXPECT_EQ(p.value("thresh"), 0.5);  // applied before the host hears of it
    EXPECT_GE(p.calls.request_flush, 1);
    EXPECT_EQ(p.calls.mark_dirty, 1);

    InputEvents none;
    OutputEvents out;
    p.params->flush(p.plugin, none.list(), out.list());
    const clap_id id = host_id_for("thresh");
    EXPECT_EQ(seen(out), (std::vector<Seen>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0},
                                            {CLAP_EVENT_PARAM_VALUE, id, 0.25},
                                            {CLAP_EVENT_PARAM_VALUE, id, 0.5},
                                            {CLAP_EVENT_PARAM_GESTURE_END, id, 0}}));
    OutputEvents again;
    p.params->flush(p.plugin, none.list(), again.list());
    EXPECT_TRUE(again.events.empty());
}

TEST(ClapGestures, WhileProcessingTheNextBlockCarriesTheGestureOnTheClapScale) {
    Instance p;
    p.run();
    const int flushes_before = p.calls.request_flush;
    setter(p).set_once(param(p, "style"), 1.0f);
    EXPECT_EQ(p.calls.request_flush, flushes_before);  // the next block will carry it

    AudioBlock block(128);
    InputEvents none;
    OutputEvents out;
    p.process(block, none, out);
    const clap_id id = host_id_for("style");
    EXPECT_EQ(seen(out), (std::vector<Seen>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0},
                                            {CLAP_EVENT_PARAM_VALUE, id, 3.0},  // the index, not 1.0
                                            {CLAP_EVENT_PARAM_GESTURE_END, id, 0}}));
    EXPECT_EQ(p.value("style"), 3.0);
}

TEST(ClapGestures, AFullHostQueueKeepsTheRestInOrderForLater) {
    Instance p;
    p.run();
    setter(p).set_once(param(p, "bypass"), 1.0f);
    AudioBlock block(64);
    InputEvents none;
    OutputEvents one(1), rest;
    p.process(block, none, one);
    p.process(block, none, rest);
    ASSERT_EQ(one.events.size(), 1u);
    EXPECT_EQ(one.events[0].header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    const clap_id id = host_id_for("bypass");
    EXPECT_EQ(seen(rest), (std::vector<Seen>{{CLAP_EVENT_PARAM_VALUE, id, 1.0}, {CLAP_EVENT_PARAM_GESTURE_END, id, 0}}));
}

// A host that records the thread of every request_flush; the plug-in's main
// thread is the test's.
class ThreadRecordingHost {
public:
    ThreadRecordingHost() {
        host_ = {CLAP_VERSION, this, "veltrano thread host", "veltrano", nullptr, "1.0", &extension,
                 [](const clap_host*) {}, [](const clap_host*) {},
                 [](const clap_host* h) { ++self(h).callbacks_requested; }};
        const auto& factory = clap_test::Library::get().factory();
        plugin = factory.create_plugin(&factory, &host_, factory.get_plugin_descriptor(&factory, 0)->id);
        if (plugin == nullptr || !plugin->init(plugin)) throw std::runtime_error("plug-in did not start");
    }
    ~ThreadRecordingHost() { plugin->destroy(plugin); }
    ThreadRecordingHost(const ThreadRecordingHost&) = delete;

    // As an audio thread of the host's: `call` runs on a thread of its own.
    template <typename Call>
    void on_audio_thread(Call call) {
        std::thread audio(call);
        audio.join();
    }

    const clap_plugin* plugin = nullptr;
    const std::thread::id main_thread = std::this_thread::get_id();
    std::vector<std::thread::id> flush_threads;  // the host's params.flush requests
    std::atomic<int> callbacks_requested{0};

private:
    static ThreadRecordingHost& self(const clap_host* h) { return *static_cast<ThreadRecordingHost*>(h->host_data); }
    static const void* extension(const clap_host*, const char* id) {
        static std::mutex flush_threads_lock;
        static const clap_host_params params = {
            [](const clap_host*, clap_param_rescan_flags) {},
            [](const clap_host*, clap_id, clap_param_clear_flags) {},
            [](const clap_host* h) {
                const std::lock_guard lock(flush_threads_lock);
                self(h).flush_threads.push_back(std::this_thread::get_id());
            },
        };
        return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &params : nullptr;
    }
    clap_host host_{};
};

TEST(ClapGestures, StoppingWithGesturesQueuedFlushesFromTheMainThreadOnly) {
    ThreadRecordingHost host;
    const clap_plugin* plugin = host.plugin;
    ASSERT_TRUE(plugin->activate(plugin, Instance::kSampleRate, 1, Instance::kMaxFrames));
    host.on_audio_thread([&] { plugin->start_processing(plugin); });
    fw::clap::ClapAdapter::from(plugin).param_setter().set_once(param(plugin, "mix"), 0.5f);  // for a block that never comes
    host.on_audio_thread([&] { plugin->stop_processing(plugin); });

    EXPECT_TRUE(host.flush_threads.empty()) << "no flush may be asked for from the audio thread";
    ASSERT_GE(host.callbacks_requested.load(), 1) << "the main thread is asked to follow up";
    plugin->on_main_thread(plugin);
    ASSERT_FALSE(host.flush_threads.empty()) << "the main thread's callback asks for the flush";
    for (const std::thread::id thread : host.flush_threads) EXPECT_EQ(thread, host.main_thread);

    const auto* params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    InputEvents none;
    OutputEvents out;
    params->flush(plugin, none.list(), out.list());
    EXPECT_EQ(out.events.size(), 3u) << "the whole gesture";
    plugin->deactivate(plugin);
}

// Every end follows a begin of the same parameter, and nothing stays open.
void expect_balanced(const std::vector<Seen>& events) {
    std::vector<clap_id> open;
    for (const Seen& e : events) {
        if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) open.push_back(e.id);
        if (e.type != CLAP_EVENT_PARAM_GESTURE_END) continue;
        const auto found = std::ranges::find(open, e.id);
        ASSERT_NE(found, open.end()) << "an end without its begin";
        open.erase(found);
    }
    EXPECT_TRUE(open.empty()) << open.size() << " gestures left open";
}

// Far more than the setter queues, with no host call in between: a long
// drag, many clicks, then drags on two knobs at once.
TEST(ClapGestures, AFloodThatOverrunsTheQueueStillReachesTheHostBalanced) {
    constexpr int kFloodEvents = 3 * int(fw::clap::ClapParamSetter::kQueueCapacity);
    struct Case {
        const char* name;
        std::function<void(fw::ParamSetter&, fw::Param&, fw::Param&)> flood;
    };
    const Case cases[] = {
        {"one long drag",
         [](fw::ParamSetter& s, fw::Param& a, fw::Param&) {
             s.begin_edit(a);
             for (int i = 0; i < kFloodEvents; ++i) s.set_normalized(a, float(i % 100) / 100.0f);
             s.end_edit(a);
         }},
        {"many clicks",
         [](fw::ParamSetter& s, fw::Param& a, fw::Param&) {
             for (int i = 0; i < kFloodEvents / 3; ++i) s.set_once(a, float(i % 2));
         }},
        {"two drags at once",
         [](fw::ParamSetter& s, fw::Param& a, fw::Param& b) {
             s.begin_edit(a);
             for (int i = 0; i < kFloodEvents / 2; ++i) s.set_normalized(a, float(i % 100) / 100.0f);
             s.begin_edit(b);
             for (int i = 0; i < kFloodEvents / 2; ++i) s.set_normalized(b, float(i % 100) / 100.0f);
             s.end_edit(a);
             s.end_edit(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance p;
        c.flood(setter(p), param(p, "thresh"), param(p, "ratio"));
        InputEvents none;
        OutputEvents out(4 * size_t(kFloodEvents));
        p.params->flush(p.plugin, none.list(), out.list());
        const std::vector<Seen> events = seen(out);
        EXPECT_LE(events.size(), fw::clap::ClapParamSetter::kQueueCapacity);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        expect_balanced(events);

        // Drained, the queue takes whole gestures again.
        setter(p).set_once(param(p, "mix"), 0.5f);
        OutputEvents next;
        p.params->flush(p.plugin, none.list(), next.list());
        EXPECT_EQ(seen(next).size(), 3u);
    }
}

// The editor's window closes with its gestures open: they end for the host.
TEST(ClapGestures, EndingOpenGesturesClosesEachOnceNewestFirst) {
    Instance p;
    fw::Param& thresh = param(p, "thresh");
    fw::Param& ratio = param(p, "ratio");
    fw::Param& mix = param(p, "mix");
    setter(p).begin_edit(thresh);
    setter(p).set_once(mix, 0.25f);  // already whole: nothing more to end
    setter(p).begin_edit(ratio);
    setter(p).end_open_gestures();
    setter(p).end_open_gestures();  // nothing is left open the second time

    InputEvents none;
    OutputEvents out;
    p.params->flush(p.plugin, none.list(), out.list());
    const std::vector<Seen> events = seen(out);
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[5], (Seen{CLAP_EVENT_PARAM_GESTURE_END, host_id_for("ratio"), 0}));
    EXPECT_EQ(events[6], (Seen{CLAP_EVENT_PARAM_GESTURE_END, host_id_for("thresh"), 0}));
    expect_balanced(events);
}

}  // namespace
