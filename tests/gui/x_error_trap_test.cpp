// The trap keeps the editor's own connection's X errors and nothing else:
// another connection's errors reach the handler the process had, which is
// installed again when the trap ends.

#include "gui/x_error_trap.h"

#include <gtest/gtest.h>

#include <string>

#include "x_display.h"

// Last: the X11 headers define macros with common names.
#include <X11/Xlib.h>

namespace {

int g_host_errors = 0;
int count_host_error(Display*, XErrorEvent*) {
    ++g_host_errors;
    return 0;
}

// An id no client was given: any request on it is a BadWindow.
constexpr Window kNoSuchWindow = 0x7FFFFF;

class XErrorTrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why_not;
        if (!gui_test::ensure_display(why_not)) GTEST_SKIP() << why_not;
        ours = XOpenDisplay(nullptr);
        hosts = XOpenDisplay(nullptr);
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(hosts, nullptr);
        g_host_errors = 0;
        before = XSetErrorHandler(&count_host_error);
    }
    void TearDown() override {
        if (before != nullptr) XSetErrorHandler(before);
        if (ours != nullptr) XCloseDisplay(ours);
        if (hosts != nullptr) XCloseDisplay(hosts);
    }

    Display* ours = nullptr;
    Display* hosts = nullptr;
    XErrorHandler before = nullptr;
};

TEST_F(XErrorTrapTest, KeepsItsOwnConnectionsErrorsAndPassesOnTheRest) {
    {
        fw::gui::XErrorTrap trap(ours);
        XDestroyWindow(ours, kNoSuchWindow);
        EXPECT_EQ(trap.sync(), BadWindow);
        XDestroyWindow(hosts, kNoSuchWindow);
        XSync(hosts, False);
        EXPECT_EQ(g_host_errors, 1) << "the host's own error is the host's";
        {
            fw::gui::XErrorTrap nested(ours);
            EXPECT_EQ(nested.sync(), 0) << "a nested trap starts clean";
        }
        EXPECT_EQ(trap.sync(), BadWindow) << "and leaves the outer one's error";
    }
    EXPECT_EQ(XSetErrorHandler(&count_host_error), &count_host_error) << "the host's handler is back";
    XDestroyWindow(ours, kNoSuchWindow);
    XSync(ours, False);
    EXPECT_EQ(g_host_errors, 2) << "outside a trap nothing is kept";
}

}  // namespace
