// `veltrano-comp analyze`, run as a user runs it: the report's lines and the
// plot it writes, and the files and stretches it refuses.

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "run_tool.h"
#include "spectrum_plot.h"
#include "tones.h"
#include "tool_fixture.h"
#include "wav_io.h"

namespace veltrano::tool {
namespace {

using testing::file_bytes;
using testing::names_in;
using testing::run_tool;
using testing::RunResult;
using testing::TempDir;
using testing::tones;

// Each inner vector is one channel. The parameter is taken by value and then moved, so a temporary
// list of buffers is handed on without a second copy.
AudioFile audio_of(uint32_t rate, std::vector<std::vector<float>> channels) {
    AudioFile audio;
    audio.sample_rate = rate;
    audio.channels = std::move(channels);
    return audio;
}

// The first number after `label` in the report, and the number after that.
std::pair<double, double> two_numbers_after(const std::string& report, const std::string& label) {
    // A missing label gives two NaNs. EXPECT_NEAR fails on NaN, because no comparison with it
    // holds, so a report without the line cannot pass as a match.
    const size_t at = report.find(label);
    if (at == std::string::npos) return {NAN, NAN};
    double first = NAN, second = NAN;
    // The leading space in the format skips whatever padding follows the label, so "Peak:
    // 11000.0 Hz at -1.0" yields 11000 and -1. If the text stops matching after the first number,
    // the second stays NaN.
    std::sscanf(report.c_str() + at + label.size(), " %lf Hz at %lf", &first, &second);
    return {first, second};
}

// 11 kHz at -1 dBFS with a line at 15 kHz 34 dB below it, where FET's
// folded third harmonic sits, in the left channel; the right one 6 dB lower,
// so mid, (L + R) / 2, reads 2.5 dB below the left.
TEST(Analyze, ReportsTheToneAndTheInharmonicLineAndDrawsThem) {
    const TempDir dir;
    const std::vector<float> left = tones(48000, 1.5, {{11000.0, -1.0}, {15000.0, -35.0}});
    std::vector<float> right = left;
    // Halving lowers the level by 20 log10(2) = 6.02 dB, so the right channel's tone sits at -7.02
    // dBFS. The mid is (1 + 0.5) / 2 = 0.75 of the left, which is -2.50 dB and gives -3.50 dBFS.
    for (float& x : right) x *= 0.5f;
    write_wav_float(dir.file("in.wav"), audio_of(48000, {left, right}));
    // The plot path already holds text that is no PNG, so the image check below passes only if the
    // run replaced it.
    std::ofstream(dir.file("spectrum.png")) << "an earlier plot";

    struct Case {
        const char* channel;
        double fundamental_dbfs;
    };
    for (const Case c : {Case{"L", -1.0}, Case{"R", -7.02}, Case{"mid", -3.50}}) {
        // No --to is given, so the stretch must run to the end of the file: the report is expected
        // to say 0.25 s to 1.50 s.
        const RunResult run = run_tool("analyze " + dir.file("in.wav") + " --channel " + c.channel + " --from 0.25 --plot " +
                                       dir.file("spectrum.png"));
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_NE(run.output.find(std::string(": ") + c.channel + ", 0.25 s to 1.50 s at 48000 Hz"), std::string::npos)
            << run.output;
        const auto [hz, dbfs] = two_numbers_after(run.output, "Peak:");
        EXPECT_NEAR(hz, 11000.0, 0.1) << run.output;
        EXPECT_NEAR(dbfs, c.fundamental_dbfs, 0.5) << run.output;
        const auto [other_hz, other_dbfs] = two_numbers_after(run.output, "Other:");
        EXPECT_NEAR(other_hz, 15000.0, 0.1) << run.output;
        // Scaling or mixing the two channels changes both tones by the same factor, so the
        // distance stays 34 dB: -35 dBFS on the left, -41.02 on the right and -37.50 in the mid.
        EXPECT_NEAR(other_dbfs, c.fundamental_dbfs - 34.0, 0.5) << run.output;
        EXPECT_NE(run.output.find("-34.0 dB relative to the fundamental"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("H2"), std::string::npos) << run.output;  // 22 kHz, below Nyquist
        // The third harmonic would be 33 kHz, above the 24 kHz Nyquist limit, so the report must
        // not list it.
        EXPECT_EQ(run.output.find("H3"), std::string::npos) << run.output;

        int width = 0, height = 0, components = 0;
        // Reads the image's size without decoding its pixels. The assertion ends the test on
        // failure, since the sizes compared next would still be zero.
        ASSERT_TRUE(stbi_info(dir.file("spectrum.png").c_str(), &width, &height, &components)) << "not a readable PNG";
        EXPECT_EQ(width, int(SpectrumGeometry::kWidth));
        EXPECT_EQ(height, int(SpectrumGeometry::kHeight));
    }
    // Comparing the whole set of names also catches a temporary file left by one of the three
    // runs, which all wrote to the same plot path.
    EXPECT_EQ(names_in(dir.file("")), (std::set<std::string>{"in.wav", "spectrum.png"}));
}

TEST(Analyze, WithoutPlotOnlyReports) {
    const TempDir dir;
    write_wav_float(dir.file("in.wav"), audio_of(44100, {tones(44100, 0.5, {{440.0, -12.0}})}));
    const RunResult run = run_tool("analyze " + dir.file("in.wav"));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // With neither --from nor --to the whole file is measured: 0.5 s, or 22050 frames.
    EXPECT_NE(run.output.find("mono, 0.00 s to 0.50 s at 44100 Hz"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("H10"), std::string::npos) << run.output;
    // The 50th harmonic, at 22000 Hz, is the last one below Nyquist, as the 51st would be at 22440
    // Hz. Those after the tenth are summed up in one line.
    EXPECT_NE(run.output.find("H11 to H50: the strongest"), std::string::npos) << run.output;  // 50 x 440 Hz < 22050 Hz
    EXPECT_EQ(names_in(dir.file("")), std::set<std::string>{"in.wav"});
}

TEST(Analyze, RefusesWhatItCannotMeasureAndWritesNothing) {
    const TempDir dir;
    const auto stereo = [](size_t frames) {
        return audio_of(48000, {std::vector<float>(frames, 0.25f), std::vector<float>(frames, 0.25f)});
    };
    write_wav_float(dir.file("in.wav"), stereo(48000));
    // One frame below the minimum, 4095 against 4096, so this pins the exact limit and not just
    // some short length.
    write_wav_float(dir.file("short.wav"), stereo(kMinSpectrumFrames - 1));
    write_wav_float(dir.file("mono.wav"), audio_of(48000, {std::vector<float>(48000, 0.25f)}));
    write_wav_float(dir.file("three.wav"), audio_of(48000, std::vector<std::vector<float>>(3, std::vector<float>(48000))));
    AudioFile broken = stereo(48000);
    // Only the second channel is spoiled. The cases measure the default mid, which mixes both
    // channels and so meets the NaN, while the last check of this test measures L alone.
    broken.channels[1][30000] = std::numeric_limits<float>::quiet_NaN();
    write_wav_float(dir.file("nan.wav"), broken);
    std::filesystem::create_symlink(dir.file("in.wav"), dir.file("link.wav"));
    const std::string before = file_bytes(dir.file("in.wav"));
    // Taken once all the inputs and the link exist, so a name that appears later must come from a
    // run.
    const auto names = names_in(dir.file(""));

    const std::string in = dir.file("in.wav");
    const std::string plot = " --plot " + dir.file("p.png");
    struct Case {
        std::string arguments;
        int exit_code;
        std::string message;
    };
    // Exit code 2 marks a command line that is wrong as given, including a plot path that is the
    // input or a folder; 1 marks a failure to read, measure or write. From 0.95 s to the end of
    // the 1 s file leaves 0.05 x 48000 = 2400 frames, too few. Starting at exactly 1 s counts as
    // past the end, because no frame is left there. The link has a different path from the input,
    // so comparing path text would not find the match.
    const Case cases[] = {
        {"analyze" + plot, 2, "analyze needs one input file (got 0)"},
        {"analyze " + in + " " + in + plot, 2, "(got 2)"},
        {"analyze " + in + " --channel side" + plot, 2, "--channel needs L, R or mid, not 'side'"},
        {"analyze " + in + " --from -1" + plot, 2, "--from needs a time in seconds"},
        {"analyze " + in + " --to nan" + plot, 2, "--to needs a time in seconds"},
        {"analyze " + in + " --from 0.6 --to 0.5" + plot, 2, "--from must come before --to"},
        {"analyze " + in + " --plot " + in, 2, "the plot '" + in + "' is the same file as the input"},
        {"analyze " + in + " --plot " + dir.file("link.wav"), 2, "is the same file as the input"},
        {"analyze " + in + " --plot " + dir.file(""), 2, "folder"},
        {"analyze " + dir.file("missing.wav") + plot, 1, "cannot read"},
        {"analyze " + dir.file("short.wav") + plot, 1, "a spectrum needs 4096 frames at least (85 ms at 48000 Hz); the stretch measured holds 4095"},
        {"analyze " + in + " --from 0.95" + plot, 1, "the stretch measured holds 2400"},
        {"analyze " + in + " --from 1" + plot, 1, "--from 1.00 s is past the end: '" + in + "' is 1.00 s long"},
        {"analyze " + in + " --to 1.5" + plot, 1, "--to 1.50 s is past the end"},
        {"analyze " + in + " --from 1e300" + plot, 1, "is past the end"},
        {"analyze " + dir.file("mono.wav") + " --channel R" + plot, 1, "is mono: it has no right channel"},
        {"analyze " + dir.file("three.wav") + plot, 1, "must be mono or stereo, it has 3 channels"},
        {"analyze " + dir.file("nan.wav") + plot, 1, "holds 1 NaN or infinite samples where it is measured"},
        {"analyze " + in + " --plot " + dir.file("no/such/folder/p.png"), 1, "cannot write"},
    };
    for (const Case& c : cases) {
        const RunResult run = run_tool(c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
        // Checked after each run, so that a leftover file is blamed on the arguments that made it.
        EXPECT_EQ(names_in(dir.file("")), names) << c.arguments;
    }
    // Two of the cases aim the plot at this file, one directly and one through the link, so its
    // bytes are compared as well as its name.
    EXPECT_EQ(file_bytes(dir.file("in.wav")), before);
    // The channel with the NaN is not the one measured: that is fine.
    EXPECT_EQ(run_tool("analyze " + dir.file("nan.wav") + " --channel L").exit_code, 0);
}

// render --spectrum: the output's spectrum beside the render, in the same
// all-or-nothing write; an input too short for one is refused before any work.
TEST(Analyze, RenderDrawsTheSpectrumOfItsOutput) {
    const TempDir dir;
    write_wav_float(dir.file("in.wav"), audio_of(48000, {tones(48000, 1.0, {{1000.0, -12.0}})}));
    // 0.05 s at 48000 Hz is 2400 frames, below the 4096 a spectrum needs.
    write_wav_float(dir.file("short.wav"), audio_of(48000, {tones(48000, 0.05, {{1000.0, -12.0}})}));
    // Below the threshold and with makeup 6 dB, the tone comes out 6 dB louder.
    const RunResult run = run_tool("render " + dir.file("in.wav") + " " + dir.file("out.wav") +
                                   " --set thresh=-6 --set makeup=6 --spectrum " + dir.file("s.png") + testing::kPluginOption);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("Spectrum:      " + dir.file("s.png")), std::string::npos) << run.output;
    const auto [hz, dbfs] = two_numbers_after(run.output, "Peak:");
    EXPECT_NEAR(hz, 1000.0, 0.1) << run.output;
    // The input's tone is at -12 dBFS, so -6 shows that the spectrum was taken from the processed
    // output and not from the input.
    EXPECT_NEAR(dbfs, -6.0, 0.5) << run.output;
    int width = 0, height = 0, components = 0;
    ASSERT_TRUE(stbi_info(dir.file("s.png").c_str(), &width, &height, &components)) << "not a readable PNG";
    EXPECT_EQ(width, int(SpectrumGeometry::kWidth));

    // Uses output names of its own, so the files of the successful run above cannot hide something
    // this one wrote.
    const RunResult refused = run_tool("render " + dir.file("short.wav") + " " + dir.file("out2.wav") + " --spectrum " +
                                       dir.file("s2.png") + testing::kPluginOption);
    EXPECT_EQ(refused.exit_code, 1) << refused.output;
    EXPECT_NE(refused.output.find("a spectrum needs 4096 frames"), std::string::npos) << refused.output;
    // Neither out2.wav nor s2.png may exist: a spectrum that cannot be made holds back the render
    // too.
    EXPECT_EQ(names_in(dir.file("")), (std::set<std::string>{"in.wav", "short.wav", "out.wav", "s.png"}));
}

}  // namespace
}  // namespace veltrano::tool
