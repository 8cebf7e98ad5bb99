// What `render` reads and says about it: a file cut short is refused unless
// asked for, with the frames found against the frames claimed, and NaN or
// infinite samples are counted apart from the levels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "run_tool.h"
#include "tool_fixture.h"
#include "wav_io.h"

namespace veltrano::tool {
namespace {

using testing::file_bytes;
using testing::run_tool;
using testing::RunResult;
using testing::TempDir;

const std::string& kPlugin = testing::kPluginOption;

// The WAV at `path` with its data chunk claiming `claimed_bytes`.
void claim_data_bytes(const std::string& path, uint32_t claimed_bytes) {
    std::string bytes = file_bytes(path);
    // Finds the first "data" in the file, which is the chunk's identifier as long as nothing
    // before it contains the same four letters.
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // The size follows the four-letter identifier, lowest byte first, so 0x80000000 is stored as
    // 00 00 00 80. Only these four bytes change and the file keeps its length, which makes it look
    // cut short.
    for (int i = 0; i < 4; ++i) bytes[data + 4 + size_t(i)] = char((claimed_bytes >> (8 * i)) & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Inputs, AFileCutShortIsRefusedUnlessAllowed) {
    const TempDir dir;
    const AudioFile signal = testing::stereo_test_signal();
    const uint64_t frames = signal.frames();
    // Two channels of 4-byte floats make 8 bytes a frame.
    const uint32_t bytes_per_frame = 2 * sizeof(float);
    struct Case {
        const char* name;
        uint32_t claimed_bytes;
    };
    // 0x80000000 is the first size that would turn negative in a signed 32-bit integer, and
    // 0xFFFFFFFF is the largest the field can hold. They come to 268435456 and 536870911 frames,
    // the latter rounded down because it is no multiple of 8.
    const Case cases[] = {
        {"twice the data", uint32_t(2 * frames * bytes_per_frame)},
        {"2 GB", 0x80000000u},
        {"4 GB", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh in each round, so that every claim is put on an undamaged file.
        write_wav_float(dir.file("in.wav"), signal);
        claim_data_bytes(dir.file("in.wav"), c.claimed_bytes);
        const std::string claim = "its header claims " + std::to_string(c.claimed_bytes / bytes_per_frame) +
                                  " frames, the file holds " + std::to_string(frames);
        const std::string render = "render " + dir.file("in.wav") + " " + dir.file("out.wav");
        const RunResult refused = run_tool(render + kPlugin);
        EXPECT_EQ(refused.exit_code, 1) << refused.output;
        EXPECT_NE(refused.output.find(claim), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("--allow-truncated"), std::string::npos) << refused.output;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));

        const RunResult allowed = run_tool(render + " --allow-truncated" + kPlugin);
        EXPECT_EQ(allowed.exit_code, 0) << allowed.output;
        EXPECT_NE(allowed.output.find("warning: '" + dir.file("in.wav") + "' is cut short: " + claim), std::string::npos)
            << allowed.output;
        // The length follows the frames found in the file and not the header's claim.
        EXPECT_EQ(read_audio(dir.file("out.wav")).frames(), frames);
        // Without this, the check in the next round that a refused render leaves no output would
        // find the file from this one.
        std::filesystem::remove(dir.file("out.wav"));
    }
    // A cut-off sidechain likewise.
    write_wav_float(dir.file("in.wav"), signal);
    // in.wav is whole again at this point, so a refusal can only be due to the sidechain.
    write_wav_float(dir.file("key.wav"), signal);
    claim_data_bytes(dir.file("key.wav"), 0xFFFFFFFFu);
    const RunResult key = run_tool("render " + dir.file("in.wav") + " " + dir.file("out.wav") + " --sidechain " +
                                   dir.file("key.wav") + kPlugin);
    EXPECT_EQ(key.exit_code, 1) << key.output;
    EXPECT_NE(key.output.find("key.wav' is cut short"), std::string::npos) << key.output;
}

TEST(Inputs, NonFiniteSamplesAreCountedApartFromTheLevels) {
    const TempDir dir;
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, float>> spoiled;  // frame of the right channel, value
        bool all = false;
        std::string expected;
    };
    const AudioFile signal = testing::stereo_test_signal();
    // Counts samples and not frames: two channels, each with every frame spoiled.
    const std::string every = std::to_string(2 * signal.frames());
    // The NaN at frame 2000 is listed before the infinity at frame 100, yet the report must name
    // frame 100, the earliest in the file. Frames count from 0 but channels from 1, so channels[1]
    // is "channel 2".
    const Case cases[] = {
        {"a NaN and an infinity", {{2000, kNan}, {100, -kInf}}, false,
         "Non-finite:    2 input samples are NaN or infinite, the first at frame 100 of channel 2"},
        {"all NaN", {}, true, "Non-finite:    " + every + " input samples are NaN or infinite, the first at frame 0 of channel 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFile input = signal;
        for (const auto& [frame, value] : c.spoiled) input.channels[1][frame] = value;
        if (c.all)
            for (auto& channel : input.channels) std::fill(channel.begin(), channel.end(), kNan);
        write_wav_float(dir.file("in.wav"), input);
        const RunResult run = run_tool("render " + dir.file("in.wav") + " " + dir.file("out.wav") + kPlugin);
        // Bad samples are reported but do not make the render fail.
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        // The number before these words is left out, as the processing may spread a bad sample to
        // others.
        EXPECT_NE(run.output.find(" output samples are NaN or infinite"), std::string::npos) << run.output;
        // With all samples NaN there are no finite ones to take a level from, so that case is
        // exempt.
        if (!c.all) {
            // The levels are those of the finite samples, not NaN or infinite.
            EXPECT_EQ(run.output.find("nan"), std::string::npos) << run.output;
            // The search includes "dBFS" because the report's own word "infinite" contains "inf".
            // The search for "nan" above is case-sensitive and so passes over "NaN".
            EXPECT_EQ(run.output.find("inf dBFS"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace veltrano::tool
