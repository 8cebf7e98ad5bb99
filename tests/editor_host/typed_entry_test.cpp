// The keyboard in the editor through the CLAP entry point, as a producer
// uses it in a host, the keys arriving as X key events: typing a value into
// the threshold knob's field, Tab and the arrows, undo.

#include <X11/keysym.h>

#include <string>

#include "clap_gui_host.h"
#include "display_fixture.h"
#include "host_window.h"

namespace editor_test {
namespace {

using TypedEntry = DisplayTest;

struct Flushed {
    std::vector<clap_test::AnyEvent> events;
    std::string threshold_text;  // the host's text for the threshold afterwards
};

Flushed flush(ClapGuiInstance& instance) {
    clap_test::InputEvents none;
    clap_test::OutputEvents out(4096);
    instance.params->flush(instance.plugin, none.list(), out.list());
    const clap_id thresh = clap_test::host_id_for("thresh");
    double value = 0.0;
    char text[64] = {};
    instance.params->get_value(instance.plugin, thresh, &value);
    instance.params->value_to_text(instance.plugin, thresh, value, text, sizeof text);
    return {out.events, text};
}

void tick(ClapGuiInstance& instance) {
    wait_past_frame_period();
    instance.fire_timers();
}

// The middle of the threshold knob's value text in an editor of the default
// size: 10 points tall, 3 above the dial's 48-point square (from y 318).
constexpr int kThresholdValueX = kThresholdKnobX;
constexpr int kThresholdValueY = 318 - 3 - 5;

TEST_F(TypedEntry, ClickTypeAndEnterIsOneGestureOnTheHost) {
    ClapGuiInstance instance;
    ParentWindow parent({880, 500});
    ASSERT_TRUE(instance.open(parent.id()));
    for (int i = 0; i < 3; ++i) tick(instance);  // the card lays itself out

    parent.press(kThresholdValueX, kThresholdValueY);
    instance.dispatch_fds();
    parent.release(kThresholdValueX, kThresholdValueY);
    instance.dispatch_fds();
    tick(instance);
    EXPECT_TRUE(flush(instance).events.empty()) << "opening the field sends nothing";

    for (const unsigned long key : {XK_minus, XK_2, XK_0, XK_period, XK_5}) {
        parent.tap_key(key);
        instance.dispatch_fds();
    }
    tick(instance);
    EXPECT_TRUE(flush(instance).events.empty()) << "typing sends nothing before Enter";
    parent.tap_key(XK_Return);
    instance.dispatch_fds();
    tick(instance);

    const Flushed after = flush(instance);
    EXPECT_EQ(after.threshold_text, "-20.5 dB");
    ASSERT_EQ(after.events.size(), 3u);
    EXPECT_EQ(after.events[0].header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(after.events[1].header.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(after.events[2].header.type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ(after.events[1].value.param_id, clap_test::host_id_for("thresh"));
}

// X's ShiftMask and ControlMask (its header's names clash with the test library's).
constexpr unsigned kShift = 1u << 0;
constexpr unsigned kCtrl = 1u << 2;

void expect_one_threshold_gesture(const Flushed& flushed, const char* text) {
    EXPECT_EQ(flushed.threshold_text, text);
    ASSERT_EQ(flushed.events.size(), 3u);
    EXPECT_EQ(flushed.events[0].header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(flushed.events[1].value.param_id, clap_test::host_id_for("thresh"));
    EXPECT_EQ(flushed.events[2].header.type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F(TypedEntry, TabArrowAndUndoInAFreshEditor) {
    ClapGuiInstance instance;
    ParentWindow parent({880, 500});
    ASSERT_TRUE(instance.open(parent.id()));
    for (int i = 0; i < 3; ++i) tick(instance);

    // The header's seven controls, the graph, then the threshold knob.
    for (int i = 0; i < 9; ++i) {
        parent.tap_key(XK_Tab);
        instance.dispatch_fds();
    }
    tick(instance);
    EXPECT_TRUE(flush(instance).events.empty()) << "moving the focus sends nothing";
    parent.tap_key(XK_Up);
    instance.dispatch_fds();
    tick(instance);
    expect_one_threshold_gesture(flush(instance), "-17.9 dB");

    parent.tap_key(XK_z, kCtrl);
    instance.dispatch_fds();
    tick(instance);
    expect_one_threshold_gesture(flush(instance), "-18.0 dB");
    parent.tap_key(XK_z, kCtrl | kShift);
    instance.dispatch_fds();
    tick(instance);
    expect_one_threshold_gesture(flush(instance), "-17.9 dB");
}

}  // namespace
}  // namespace editor_test
