// Editor gestures through the CLAP parameter setter: applied at once,
// reported to the host as begin/value/end output events from process or
// from a flush the setter asks for while the host is not processing.

#include <gtest/gtest.h>

#include "clap/clap_adapter.h"
#include "clap_test_host.h"

namespace {

using clap_test::AnyEvent;
using clap_test::AudioBlock;
using clap_test::host_id_for;
using clap_test::InputEvents;
using clap_test::Instance;
using clap_test::OutputEvents;

fw::Param& param(const Instance& p, std::string_view id) {
    for (const auto& entry : fw::clap::ClapAdapter::from(p.plugin).instance().params().param_map())
        if (entry.id == id) return *entry.param;
    throw std::runtime_error("no such parameter");
}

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

TEST(ClapGestures, StoppingWithGesturesStillQueuedAsksForAFlush) {
    Instance p;
    p.run();
    setter(p).set_once(param(p, "mix"), 0.5f);
    const int before = p.calls.request_flush;
    p.stop_processing();
    EXPECT_GT(p.calls.request_flush, before);
}

}  // namespace
