#pragma once
// Reporting for the cross checks: each check prints one line, and the
// program's exit status counts the failures.

#include <cstdio>
#include <string>

namespace cross_check {

inline int& failures() {
    static int count = 0;
    return count;
}

inline bool check(bool passed, const std::string& what) {
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
    if (!passed) ++failures();
    std::fflush(stdout);
    return passed;
}

}  // namespace cross_check
