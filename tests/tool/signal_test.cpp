#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "signal_stats.h"
#include "tool_error.h"
#include "tool_fixture.h"
#include "wav_io.h"

namespace veltrano::tool {
namespace {

using testing::TempDir;

AudioFile sine(float amplitude, uint32_t channels = 2) {
    AudioFile audio = make_silence(48000, channels, 48000);
    for (auto& channel : audio.channels)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * static_cast<float>(i) / 48000.0f);
    return audio;
}

AudioFile scaled(AudioFile audio, float gain) {
    for (auto& channel : audio.channels)
        for (float& s : channel) s *= gain;
    return audio;
}

TEST(SignalStats, SineLevels) {
    const Levels levels = measure_levels(sine(0.5f));
    EXPECT_NEAR(levels.peak_db, -6.02f, 0.01f);
    EXPECT_NEAR(levels.rms_db, -9.03f, 0.01f);
    EXPECT_TRUE(std::isinf(measure_levels(sine(0.0f)).peak_db));
}

TEST(SignalStats, LevelChangeFollowsTheGainAndSkipsQuietWindows) {
    AudioFile input = sine(0.5f);
    // The first half second is far below the floor and must not count.
    for (auto& channel : input.channels)
        for (size_t i = 0; i < 24000; ++i) channel[i] *= 1e-5f;
    AudioFile output = scaled(input, 0.5f);
    for (auto& channel : output.channels)
        for (size_t i = 36000; i < 48000; ++i) channel[i] *= 0.5f;  // the last quarter 6 dB further down

    const auto change = measure_level_change(input, output);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->windows, 25u);  // 0.5 s of 20 ms windows
    EXPECT_NEAR(change->lowest_db, -12.04f, 0.01f);
    EXPECT_NEAR(change->average_db, (-6.02f * 12.5f - 12.04f * 12.5f) / 25.0f, 0.3f);
    EXPECT_FALSE(measure_level_change(sine(0.0f), sine(0.0f)));
}

TEST(WavFile, FloatRoundTripKeepsEverySample) {
    const TempDir dir;
    const AudioFile original = sine(0.9f, 1);
    write_wav_float(dir.file("a.wav"), original);
    const AudioFile back = read_audio(dir.file("a.wav"));
    EXPECT_EQ(back.sample_rate, original.sample_rate);
    EXPECT_EQ(back.channels, original.channels);
    EXPECT_THROW(read_audio(dir.file("missing.wav")), ToolError);
}

TEST(StateContainer, LengthPrefixRoundTripsAndTruncationFails) {
    const std::string wrapped = wrap_state_document("{\"a\":1}");
    ASSERT_EQ(wrapped.size(), 8u + 7u);
    EXPECT_EQ(wrapped[0], 7);
    EXPECT_EQ(unwrap_state_document(wrapped), "{\"a\":1}");
    EXPECT_FALSE(unwrap_state_document(std::string_view(wrapped).substr(0, 14)));
    EXPECT_FALSE(unwrap_state_document("abc"));
}

}  // namespace
}  // namespace veltrano::tool
