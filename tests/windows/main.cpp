// Cross checks of the plug-in library through its real entry points, built
// for Windows (run under wine) and for Linux (the reference):
//   veltrano_cross_check run PLUGIN OUT_DIR    every format check; writes the
//                                              processed scenario per format
//   veltrano_cross_check compare DIR_A DIR_B   the two runs' outputs agree
//   veltrano_cross_check editor PLUGIN PNG     (Windows) opens the editor in a
//                                              Win32 window, saves a screenshot

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "check.h"
#include "checks.h"
#include "editor_window.h"
#include "scenario.h"

namespace {

using namespace cross_check;

constexpr float kTolerance = 1e-5f;

void compare(const std::string& a_dir, const std::string& b_dir) {
    for (const char* format : {"clap", "vst3"}) {
        Signal a, b;
        const std::string name = std::string("/") + format + ".f32";
        if (!check(read_signal(a_dir + name, a) && read_signal(b_dir + name, b), std::string(format) + ": both outputs read")) {
            continue;
        }
        float worst = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::fabs(a[i] - b[i]));
            peak = std::max(peak, std::fabs(a[i]));
        }
        char line[160];
        std::snprintf(line, sizeof line, "%s: outputs agree within %g (largest difference %.3g, output peak %.3f)",
                      format, double(kTolerance), double(worst), double(peak));
        check(worst <= kTolerance && peak > 0.0f, line);
    }
}

int usage() {
    std::fprintf(stderr, "usage: veltrano_cross_check run PLUGIN OUT_DIR | compare DIR_A DIR_B | editor PLUGIN PNG\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const std::string mode = argv[1];
    if (mode == "run") {
        const Module module(argv[2]);
        if (!check(module.loaded(), std::string("library loaded: ") + argv[2])) return 1;
        check_clap(module, argv[2], argv[3]);
        check_vst3(module, argv[3]);
    } else if (mode == "compare") {
        compare(argv[2], argv[3]);
#if defined(_WIN32)
    } else if (mode == "editor") {
        const Module module(argv[2]);
        if (!check(module.loaded(), std::string("library loaded: ") + argv[2])) return 1;
        check_editor(module, argv[2], argv[3]);
#endif
    } else {
        return usage();
    }
    std::printf("%d failure(s)\n", failures());
    return failures() == 0 ? 0 : 1;
}
