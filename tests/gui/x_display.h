#pragma once
// A display for window tests: the session's own when DISPLAY is set,
// otherwise a private Xvfb started for this test program and stopped after.

#include <string>

namespace gui_test {

// True when a display is reachable (starting Xvfb if needed); `why_not` says
// what is missing otherwise.
bool ensure_display(std::string& why_not);

}  // namespace gui_test
