// Runs the built veltrano-comp executable end to end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <stb/stb_image.h>

#include "plot.h"
#include "run_tool.h"
#include "tool_fixture.h"
#include "wav_io.h"

namespace veltrano::tool {
namespace {

using testing::TempDir;

using testing::file_bytes;
using testing::names_in;
using testing::run_tool;
using testing::RunResult;

const std::string& kPlugin = testing::kPluginOption;

TEST(Cli, RenderWritesTheFileAndReports) {
    const TempDir dir;
    const AudioFile input = testing::stereo_test_signal();
    write_wav_float(dir.file("in.wav"), input);

    const RunResult run = run_tool("render " + dir.file("in.wav") + " " + dir.file("out.wav") +
                                   " --set thresh=-30 --set style=Opto --block 300 --save-state " + dir.file("s.json") +
                                   " --plot " + dir.file("plot.png") + kPlugin);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("Level change:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Plot:          " + dir.file("plot.png")), std::string::npos) << run.output;
    int width = 0, height = 0, components = 0;
    EXPECT_TRUE(stbi_info(dir.file("plot.png").c_str(), &width, &height, &components)) << "not a readable PNG";
    EXPECT_EQ(width, int(PlotGeometry::kWidth));
    EXPECT_EQ(height, int(PlotGeometry::kHeight));
    EXPECT_NE(run.output.find("x real time"), std::string::npos) << run.output;

    const AudioFile output = read_audio(dir.file("out.wav"));
    EXPECT_EQ(output.sample_rate, input.sample_rate);
    EXPECT_EQ(output.channel_count(), 2u);
    EXPECT_EQ(output.frames(), input.frames());
    EXPECT_NE(output.channels, input.channels);

    // The saved state reproduces the render bit for bit (in the same block
    // size: the fast engine's rounding depends on where blocks split).
    const RunResult again = run_tool("render " + dir.file("in.wav") + " " + dir.file("again.wav") + " --block 300 --state " +
                                     dir.file("s.json") + kPlugin);
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(read_audio(dir.file("again.wav")).channels, output.channels);
}

TEST(Cli, ExitCodesTellUsageFromFailure) {
    const TempDir dir;
    write_wav_float(dir.file("in.wav"), testing::mono_test_signal());
    const std::string render = "render " + dir.file("in.wav") + " " + dir.file("out.wav");
    struct Case {
        std::string arguments;
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {"", 2, "no command"},
        {"render " + dir.file("in.wav") + kPlugin, 2, "input and an output"},
        {render + " --set nope=3" + kPlugin, 2, "unknown parameter 'nope'"},
        {render + " --set style=Loud" + kPlugin, 2, "'Loud' is not a value for Style"},
        {render + " --set thresh=1e39" + kPlugin, 2, "outside the range of Threshold, -48.0 dB to 0.0 dB"},
        {"render " + dir.file("missing.wav") + " " + dir.file("out.wav") + kPlugin, 1, "cannot read"},
        {"info --plugin " + dir.file("none.clap"), 1, "not found"},
        {render + " --plot " + dir.file("no/such/folder/p.png") + kPlugin, 1, "cannot write"},
        {"--help", 0, "Usage: veltrano-comp"},
    };
    for (const auto& c : cases) {
        const RunResult run = run_tool(c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
}


// A folder holding a recording, a second one for the sidechain and a state file.
struct RenderFolder {
    RenderFolder() {
        write_wav_float(dir.file("in.wav"), testing::stereo_test_signal());
        write_wav_float(dir.file("key.wav"), testing::stereo_test_signal());
        std::ofstream(dir.file("s.json")) << R"({"params":{"thresh":{"f32":-30.0}},"fields":{}})";
        std::filesystem::create_directory(dir.file("sub"));
        for (const char* name : {"in.wav", "key.wav", "s.json"}) before[name] = file_bytes(dir.file(name));
    }
    void expect_inputs_untouched(const std::string& context) const {
        for (const auto& [name, bytes] : before) EXPECT_EQ(file_bytes(dir.file(name)), bytes) << name << ": " << context;
    }
    TempDir dir;
    std::map<std::string, std::string> before;
};

TEST(Cli, RenderRefusesToWriteOverItsOwnInputs) {
    RenderFolder f;
    const auto& dir = f.dir;
    std::filesystem::create_symlink(dir.file("in.wav"), dir.file("link.wav"));
    std::filesystem::create_hard_link(dir.file("in.wav"), dir.file("hard.wav"));
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file("out.wav");
    const std::string cases[] = {
        "render " + in + " " + in,
        "render " + in + " " + dir.file("link.wav"),
        "render " + in + " " + dir.file("sub/../in.wav"),
        "render " + dir.file("link.wav") + " " + dir.file("hard.wav"),
        "render " + in + " " + dir.file("key.wav") + " --sidechain " + dir.file("key.wav"),
        "render " + in + " " + dir.file("sub/../s.json") + " --state " + dir.file("s.json"),
        "render " + in + " " + out + " --save-state " + dir.file("link.wav"),
        "render " + in + " " + out + " --state " + dir.file("s.json") + " --save-state " + dir.file("s.json"),
    };
    for (const auto& arguments : cases) {
        const RunResult run = run_tool(arguments + kPlugin);
        EXPECT_EQ(run.exit_code, 2) << arguments << "\n" << run.output;
        EXPECT_NE(run.output.find("is the same file as the"), std::string::npos) << arguments << "\n" << run.output;
        f.expect_inputs_untouched(arguments);
        EXPECT_FALSE(std::filesystem::exists(out)) << arguments;
    }
}

TEST(Cli, AFailedWriteLeavesTheEarlierFileAndNoPartOfTheNewOne) {
    RenderFolder f;
    const auto& dir = f.dir;
    const std::string earlier = "an earlier render";
    std::ofstream(dir.file("out.wav")) << earlier;
    std::ofstream(dir.file("saved.json")) << earlier;
    const auto names = names_in(dir.file(""));

    // A file-size limit of 32 KiB (64 blocks) stops the write far short of
    // the render: the limit's signal is a write error with a message.
    const std::string arguments = "render in.wav out.wav --save-state saved.json";
    const RunResult failed = run_tool(arguments + kPlugin, "cd '" + dir.file("") + "' && ulimit -f 64 && ");
    EXPECT_EQ(failed.exit_code, 1) << failed.output;
    EXPECT_NE(failed.output.find("cannot write 'out.wav': File too large"), std::string::npos) << failed.output;
    EXPECT_EQ(file_bytes(dir.file("out.wav")), earlier);
    EXPECT_EQ(file_bytes(dir.file("saved.json")), earlier);
    EXPECT_EQ(names_in(dir.file("")), names) << "no temporary file is left behind";
    f.expect_inputs_untouched(arguments);

    // Without the limit the same render replaces both files whole.
    const RunResult run = run_tool("render " + dir.file("in.wav") + " " + dir.file("out.wav") + " --save-state " +
                                   dir.file("saved.json") + kPlugin);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(read_audio(dir.file("out.wav")).frames(), testing::stereo_test_signal().frames());
    EXPECT_NE(file_bytes(dir.file("saved.json")).find("\"thresh\""), std::string::npos);
    EXPECT_EQ(names_in(dir.file("")), names);
}

TEST(Cli, InfoListsIdentityLayoutsAndParameters) {
    const RunResult run = run_tool("info" + kPlugin);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const char* expected : {"Veltrano Comp 1.2.0 by Veltrano", "audio-effect, compressor, stereo",
                                 "\"Stereo with sidechain\"", "\"Sidechain Input\"", "thresh", "-18.0 dB", "Clean | Punch",
                                 "Dear ImGui", "Open Sans", "THIRD-PARTY-NOTICES.txt"})
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
}

// Without --plugin the tool in a build folder finds that build's bundle,
// by its own place rather than a path compiled in.
TEST(Cli, InfoWithoutPluginFindsTheBundleBesideTheTool) {
    const RunResult run = run_tool("info");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const auto bundle = std::filesystem::path(VELTRANO_TOOL_PATH).parent_path() / "../../bundles/veltrano_comp.clap";
    EXPECT_NE(run.output.find("Library:      " + bundle.lexically_normal().string()), std::string::npos) << run.output;
}

}  // namespace
}  // namespace veltrano::tool
