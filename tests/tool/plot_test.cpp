// The render plot: what the picture shows where, on a render through the
// built plug-in.

#define STB_IMAGE_IMPLEMENTATION  // the PNG reader for the tests (the writer is in the tool)
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <numbers>

#include "plot.h"
#include "tool_fixture.h"

namespace veltrano::tool {
namespace {

using testing::ToolTest;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
// The editor's colours the plot draws its envelopes in.
constexpr Rgb kInputColour{175, 182, 195};
constexpr Rgb kOutputColour{245, 185, 65};
constexpr Rgb kReductionColour{239, 68, 68};

Rgb pixel(const RgbImage& image, int x, int y) {
    const uint8_t* p = &image.rgb[(size_t(y) * image.width + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

// The rows of column x between top and bottom drawn in exactly `colour`.
std::vector<int> rows_in(const RgbImage& image, int x, int top, int bottom, Rgb colour) {
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y)
        if (pixel(image, x, y) == colour) rows.push_back(y);
    return rows;
}

// One second of silence, one of a 1 kHz tone peaking at -6 dBFS, one of silence.
AudioFile tone_burst() {
    AudioFile audio = make_silence(testing::kTestRate, 2, 3 * testing::kTestRate);
    const float amplitude = std::pow(10.0f, -6.0f / 20.0f);
    for (auto& channel : audio.channels)
        for (uint32_t i = testing::kTestRate; i < 2 * testing::kTestRate; ++i)
            channel[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * float(i) / testing::kTestRate);
    return audio;
}

int column_at(double seconds, double total) { return PlotGeometry::kLeft + int(seconds / total * PlotGeometry::columns()); }

TEST_F(ToolTest, PlotShowsLevelsAndReductionWhereTheyHappen) {
    const AudioFile input = tone_burst();
    const RenderPlot plot = draw_render_plot(input, render_with(input, {}).output);  // threshold -18 dB, ratio 4
    const RgbImage& image = plot.image;
    ASSERT_EQ(image.width, PlotGeometry::kWidth);
    ASSERT_EQ(image.height, PlotGeometry::kHeight);
    ASSERT_EQ(image.rgb.size(), size_t(image.width) * image.height * 3);
    const PlotGeometry& g = plot.geometry;

    // Inside the tone: the input's envelope at -6 dBFS, the output's below it,
    // and about 9 dB of reduction (12 dB over the threshold at 4:1).
    const int tone = column_at(1.5, input.seconds());
    const auto input_rows = rows_in(image, tone, g.kLevelTop, g.kLevelBottom, kInputColour);
    ASSERT_FALSE(input_rows.empty());
    EXPECT_NEAR(input_rows.front(), PlotGeometry::level_row(-6.0f), 2);
    const auto output_rows = rows_in(image, tone, g.kLevelTop, g.kLevelBottom, kOutputColour);
    ASSERT_FALSE(output_rows.empty());
    EXPECT_GT(output_rows.front(), PlotGeometry::level_row(-10.0f));
    const auto reduction_rows = rows_in(image, tone, g.kReductionTop, g.kReductionBottom, kReductionColour);
    ASSERT_FALSE(reduction_rows.empty());
    EXPECT_GT(reduction_rows.front(), g.reduction_row(-7.0f));
    EXPECT_LT(reduction_rows.back(), g.reduction_row(-11.0f));

    // In the silence before and long after it: no envelope at all.
    for (const double seconds : {0.5, 2.9}) {
        const int quiet = column_at(seconds, input.seconds());
        EXPECT_TRUE(rows_in(image, quiet, g.kLevelTop, g.kLevelBottom, kInputColour).empty()) << seconds;
        EXPECT_TRUE(rows_in(image, quiet, g.kLevelTop, g.kLevelBottom, kOutputColour).empty()) << seconds;
        EXPECT_TRUE(rows_in(image, quiet, g.kReductionTop, g.kReductionBottom, kReductionColour).empty()) << seconds;
    }
}

TEST_F(ToolTest, ReductionPanelReachesBelowTheDeepestReduction) {
    const AudioFile input = tone_burst();
    const RenderPlot gentle = draw_render_plot(input, render_with(input, {{"thresh", "-12"}}).output);
    const RenderPlot deep = draw_render_plot(input, render_with(input, {{"thresh", "-48"}, {"ratio", "20"}}).output);
    EXPECT_EQ(gentle.geometry.reduction_floor_db, -12.0f);  // the shallowest panel
    EXPECT_LE(deep.geometry.reduction_floor_db, -36.0f);    // about 40 dB of reduction
    EXPECT_EQ(std::fmod(deep.geometry.reduction_floor_db, 6.0f), 0.0f);
}

TEST(RenderPlot, FilesShorterThanTheColumnsOrEmptyStillDraw) {
    for (const size_t frames : {size_t(0), size_t(1), size_t(10), size_t(5000)}) {
        AudioFile audio = make_silence(testing::kTestRate, 1, frames);
        for (auto& sample : audio.channels[0]) sample = 0.5f;
        // An output shorter than the input reads as silence past its end.
        const RenderPlot plot = draw_render_plot(audio, make_silence(audio.sample_rate, 1, frames / 2));
        ASSERT_EQ(plot.image.rgb.size(), size_t(PlotGeometry::kWidth) * PlotGeometry::kHeight * 3) << frames;
        const bool drawn = !rows_in(plot.image, PlotGeometry::kLeft, PlotGeometry::kLevelTop, PlotGeometry::kLevelBottom,
                                    kInputColour).empty();
        EXPECT_EQ(drawn, frames > 0) << frames;
    }
}

}  // namespace
}  // namespace veltrano::tool
