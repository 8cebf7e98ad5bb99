#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "args.h"
#include "tool_error.h"

namespace veltrano::tool {
namespace {

Command parse(std::vector<std::string_view> args) { return parse_command_line(args); }

TEST(CommandLine, RenderTakesOptionsAnywhere) {
    const Command c = parse({"render", "--set", "thresh=-24", "in.wav", "--block=256", "out.wav", "--set=style=Opto",
                             "--state", "s.json", "--sidechain", "sc.wav", "--plugin", "p.clap", "--plot=r.png",
                             "--spectrum", "s.png"});
    EXPECT_EQ(c.kind, CommandKind::Render);
    EXPECT_EQ(c.render.input, "in.wav");
    EXPECT_EQ(c.render.output, "out.wav");
    EXPECT_EQ(c.render.block_frames, 256u);
    EXPECT_EQ(c.render.settings, (std::vector<ParamSetting>{{"thresh", "-24"}, {"style", "Opto"}}));
    EXPECT_EQ(c.render.state_file, "s.json");
    EXPECT_EQ(c.render.sidechain_file, "sc.wav");
    EXPECT_EQ(c.render.plot_file, "r.png");
    EXPECT_EQ(c.render.spectrum_file, "s.png");
    EXPECT_EQ(c.plugin_path, "p.clap");
}

TEST(CommandLine, AnalyzeTakesAChannelAndAStretch) {
    const Command c = parse({"analyze", "--channel=R", "in.wav", "--from", "0.5", "--to=2", "--plot", "s.png"});
    EXPECT_EQ(c.kind, CommandKind::Analyze);
    EXPECT_EQ(c.analyze.input, "in.wav");
    EXPECT_EQ(c.analyze.channel, AnalyzedChannel::Right);
    EXPECT_EQ(c.analyze.from_seconds, 0.5);
    EXPECT_EQ(c.analyze.to_seconds, 2.0);
    EXPECT_EQ(c.analyze.plot_file, "s.png");
    const Command plain = parse({"analyze", "in.wav"});
    EXPECT_EQ(plain.analyze.channel, AnalyzedChannel::Mid);
    EXPECT_FALSE(plain.analyze.from_seconds || plain.analyze.to_seconds || plain.analyze.plot_file);
}

TEST(CommandLine, ValueTextKeepsEverythingAfterTheFirstEquals) {
    EXPECT_EQ(parse_setting("thresh=-12 dB"), (ParamSetting{"thresh", "-12 dB"}));
    EXPECT_EQ(parse_setting("mix="), (ParamSetting{"mix", ""}));
}

TEST(CommandLine, HelpAnywhereWinsAndDemoDefaultsToHere) {
    EXPECT_EQ(parse({"render", "a", "--help"}).kind, CommandKind::Help);
    const Command demo = parse({"demo"});
    EXPECT_EQ(demo.kind, CommandKind::Demo);
    EXPECT_EQ(demo.demo_dir, ".");
    EXPECT_EQ(parse({"demo", "out"}).demo_dir, "out");
}

TEST(CommandLine, MistakesAreUsageErrors) {
    const std::vector<std::vector<std::string_view>> bad = {
        {},
        {"mix"},
        {"render", "in.wav"},
        {"render", "in.wav", "out.wav", "extra.wav"},
        {"render", "in.wav", "out.wav", "--block", "0"},
        {"render", "in.wav", "out.wav", "--block", "12x"},
        {"render", "in.wav", "out.wav", "--block", "100000"},
        {"render", "in.wav", "out.wav", "--set", "thresh"},
        {"render", "in.wav", "out.wav", "--set", "=3"},
        {"render", "in.wav", "out.wav", "--set"},
        {"render", "in.wav", "out.wav", "--plot"},
        {"render", "in.wav", "out.wav", "--gain", "3"},
        {"info", "in.wav"},
        {"info", "--set", "thresh=1"},
        {"demo", "a", "b"},
        {"analyze", "in.wav", "--set", "thresh=1"},
        {"analyze", "in.wav", "--from", "1s"},
        {"analyze", "in.wav", "--to", "inf"},
        {"analyze", "in.wav", "--from", "2", "--to", "2"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto a : args) joined += std::string(a) + " ";
        EXPECT_THROW(parse(args), UsageError) << joined;
    }
}

}  // namespace
}  // namespace veltrano::tool
