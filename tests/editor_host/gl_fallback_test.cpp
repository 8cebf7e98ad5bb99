// The editor on the OpenGL the machine has: the toolkit's OpenGL 3 renderer,
// its OpenGL 2 renderer on a 2.1 context, and below that a plain message in
// the window while audio goes on. Mesa reads MESA_GL_VERSION_OVERRIDE once
// per process, so the forced versions run this program again as a child.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clap_gui_host.h"
#include "display_fixture.h"
#include "host_window.h"

namespace editor_test {
namespace {

constexpr PixelSize kDefaultSize{880, 500};
// The editor theme's window fill: the window's background before and
// around anything drawn.
constexpr uint32_t kThemeBackground = 0x101216;  // rgb(16, 18, 22)
constexpr const char* kOverride = "MESA_GL_VERSION_OVERRIDE";

bool below_opengl_2_1() {
    const char* forced = std::getenv(kOverride);
    if (forced == nullptr) return false;
    int major = 0, minor = 0;
    return std::sscanf(forced, "%d.%d", &major, &minor) == 2 && (major < 2 || (major == 2 && minor < 1));
}

using GlFallback = DisplayTest;

TEST_F(GlFallback, TheEditorOrItsMessageOpensWithThisProcesssOpenGl) {
    ClapGuiInstance instance;
    ParentWindow parent(kDefaultSize);
    ASSERT_TRUE(instance.plugin->activate(instance.plugin, ClapGuiInstance::kSampleRate, 1,
                                          ClapGuiInstance::kMaxFrames));
    ASSERT_TRUE(instance.plugin->start_processing(instance.plugin));
    ASSERT_TRUE(instance.open(parent.id())) << "the window opens whatever OpenGL there is";
    ASSERT_EQ(parent.editor_size(), kDefaultSize);
    const std::vector<uint32_t> pixels = parent.editor_pixels();
    if (below_opengl_2_1()) {
        EXPECT_EQ(pixel_at(pixels, kDefaultSize.width, 2, 2), kThemeBackground);
        const auto text = std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != kThemeBackground; });
        EXPECT_GT(text, 100) << "one line of text";
        EXPECT_LT(text, 20000) << "and nothing else";
    } else {
        EXPECT_EQ(pixel_at(pixels, kDefaultSize.width, 2, 2), kTopBarFill);
        EXPECT_EQ(pixel_at(pixels, kDefaultSize.width, 2, kDefaultSize.height - 3), kFooterFill);
    }
    // Audio goes on under either.
    clap_test::AudioBlock block(256);
    clap_test::InputEvents none;
    clap_test::OutputEvents out;
    for (int i = 0; i < 20; ++i) {
        block.fill_loud(uint32_t(i) * block.frames);
        ASSERT_EQ(instance.plugin->process(instance.plugin, &block.process(none.list(), out.list())),
                  CLAP_PROCESS_CONTINUE);
        instance.fire_timers();
    }
    for (const auto& channel : block.output)
        EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float s) { return std::isfinite(s); }));
    EXPECT_TRUE(std::any_of(block.output[0].begin(), block.output[0].end(), [](float s) { return s != 0.0f; }));
    instance.close();
    instance.plugin->stop_processing(instance.plugin);
    instance.plugin->deactivate(instance.plugin);
}

// The test above, in a child process with the OpenGL version forced down.
int run_with_opengl(const char* version) {
    const pid_t child = fork();
    if (child == 0) {
        setenv(kOverride, version, 1);
        const std::string filter = "--gtest_filter=GlFallback.TheEditorOrItsMessageOpensWithThisProcesssOpenGl";
        execl("/proc/self/exe", "gl_fallback_child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(GlFallback, OpenGl2ContextsGetTheEditorAndOlderOnesTheMessage) {
    if (std::getenv(kOverride) != nullptr) GTEST_SKIP() << "already a child";
    for (const char* version : {"2.1", "1.4"}) EXPECT_EQ(run_with_opengl(version), 0) << "OpenGL " << version;
}

}  // namespace
}  // namespace editor_test
