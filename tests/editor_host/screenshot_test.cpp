// The `screenshot` command: its command line, and the PNG it makes by
// opening the editor through the CLAP gui extension in its own X11 window.

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "args.h"
#include "display_fixture.h"
#include "screenshot.h"
#include "tool_error.h"

namespace editor_test {
namespace {

using namespace veltrano::tool;

Command parse(std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> list(args);
    return parse_command_line(list);
}

TEST(ScreenshotCommandLine, SizeSettingsAndErrors) {
    const Command plain = parse({"screenshot", "out.png"});
    EXPECT_EQ(plain.kind, CommandKind::Screenshot);
    EXPECT_EQ(plain.screenshot.output, "out.png");
    EXPECT_EQ(plain.screenshot.width, 880u);
    EXPECT_EQ(plain.screenshot.height, 500u);

    const Command full = parse({"screenshot", "--size", "1000x560", "--set=thresh=-30", "a.png", "--plugin", "p.clap"});
    EXPECT_EQ(full.screenshot.width, 1000u);
    EXPECT_EQ(full.screenshot.height, 560u);
    EXPECT_EQ(full.screenshot.settings, (std::vector<ParamSetting>{{"thresh", "-30"}}));
    EXPECT_EQ(full.plugin_path, "p.clap");

    const Command scaled = parse({"screenshot", "--scale", "2", "a.png"});
    EXPECT_EQ(scaled.screenshot.scale, 2.0);
    EXPECT_EQ(scaled.screenshot.width, 1760u) << "the default size follows the scale";
    EXPECT_EQ(scaled.screenshot.height, 1000u);
    EXPECT_EQ(parse({"screenshot", "--scale=1.5", "--size", "1400x800", "a.png"}).screenshot.width, 1400u);
    for (const std::string_view scale : {"0", "x", "2x", "5", "-1", ""})
        EXPECT_THROW(parse({"screenshot", "--scale", scale, "a.png"}), UsageError) << scale;

    for (const std::string_view size : {"880", "x500", "880x", "0x500", "880x500x2", "-880x500", "99999x500"})
        EXPECT_THROW(parse({"screenshot", "--size", size, "a.png"}), UsageError) << size;
    EXPECT_THROW(parse({"screenshot"}), UsageError);
    EXPECT_THROW(parse({"screenshot", "a.png", "b.png"}), UsageError);
    EXPECT_THROW(parse({"screenshot", "--block", "64", "a.png"}), UsageError) << "a render option";
}

class ScreenshotCommand : public DisplayTest {
protected:
    void TearDown() override { std::filesystem::remove(path); }

    struct Image {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
    };
    Image read_png() const {
        Image image;
        int components = 0;
        stbi_uc* data = stbi_load(path.c_str(), &image.width, &image.height, &components, 3);
        if (data == nullptr) return image;
        for (int i = 0; i < image.width * image.height; ++i)
            image.pixels.push_back(uint32_t(data[3 * i]) << 16 | uint32_t(data[3 * i + 1]) << 8 | data[3 * i + 2]);
        stbi_image_free(data);
        return image;
    }

    const ClapLibrary library{VELTRANO_PLUGIN_PATH};
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("veltrano_screenshot_" + std::to_string(getpid()) + ".png")).string();
};

TEST_F(ScreenshotCommand, SavesTheEditorsOwnPixelsAtTheAskedSize) {
    for (const auto& [width, height] : {std::pair{880u, 500u}, std::pair{1000u, 560u}}) {
        ScreenshotOptions options;
        options.output = path;
        options.width = width;
        options.height = height;
        const ScreenshotResult result = take_screenshot(library, options);
        EXPECT_EQ(result.width, width);
        EXPECT_EQ(result.height, height);
        EXPECT_GT(result.seconds_played, 2.0) << "enough audio to fill the history";
        const Image image = read_png();
        ASSERT_EQ(image.width, int(width));
        ASSERT_EQ(image.height, int(height));
        EXPECT_EQ(pixel_at(image.pixels, width, 2, 2), kTopBarFill);
        EXPECT_EQ(pixel_at(image.pixels, width, 2, height - 3), kFooterFill);
    }
}

TEST_F(ScreenshotCommand, RefusesASizeBelowTheEditorsMinimum) {
    ScreenshotOptions options;
    options.output = path;
    options.width = 700;
    options.height = 400;
    EXPECT_THROW(take_screenshot(library, options), ToolError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace editor_test
