// Renders through the built plug-in, loaded by its clap_entry.

#include <gtest/gtest.h>

#include <regex>

#include "param_names.h"
#include "signal_stats.h"
#include "tool_error.h"
#include "tool_fixture.h"

namespace veltrano::tool {
namespace {

using testing::ToolTest;

float rms_db(const AudioFile& audio) { return measure_levels(audio).rms_db; }

TEST_F(ToolTest, StereoRenderKeepsTheShapeAndCompresses) {
    const AudioFile input = testing::stereo_test_signal();
    const RenderResult result = render_with(input, {});
    EXPECT_EQ(result.layout, kLayoutStereo);
    EXPECT_EQ(result.output.sample_rate, input.sample_rate);
    ASSERT_EQ(result.output.channel_count(), 2u);
    EXPECT_EQ(result.output.frames(), input.frames());
    // The demo signal peaks at -3 dBFS, well above the default -18 dB threshold.
    EXPECT_LT(rms_db(result.output), rms_db(input) - 1.0f);
    EXPECT_GT(result.processing_seconds, 0.0);
}

TEST_F(ToolTest, BypassGivesTheInputBitForBit) {
    const AudioFile input = testing::stereo_test_signal();
    EXPECT_EQ(render_with(input, {{"bypass", "On"}}).output.channels, input.channels);
}

TEST_F(ToolTest, LowerThresholdLowersTheOutput) {
    const AudioFile input = testing::stereo_test_signal();
    const float gentle = rms_db(render_with(input, {{"thresh", "-10"}}).output);
    const float hard = rms_db(render_with(input, {{"thresh", "-40"}}).output);
    EXPECT_LT(hard, gentle - 3.0f);
}

TEST_F(ToolTest, IdNameAndUnitTextAllReachTheSameParameter) {
    const AudioFile input = testing::stereo_test_signal();
    const auto by_id = render_with(input, {{"thresh", "-30"}, {"style", "Punch"}}).output;
    const auto by_name = render_with(input, {{"Threshold", "-30 dB"}, {"style", "Punch"}}).output;
    EXPECT_EQ(by_id.channels, by_name.channels);
    EXPECT_NE(by_id.channels, render_with(input, {{"style", "Punch"}}).output.channels);
}

TEST_F(ToolTest, SettingsReadTheirTextThroughThePlugin) {
    struct Case {
        ParamSetting setting;
        std::string shown;
    };
    const Case cases[] = {
        {{"thresh", "-24"}, "-24.0 dB"}, {{"thresh", "-48"}, "-48.0 dB"}, {{"style", "Opto"}, "Opto"},
        {{"mix", "50"}, "50"},           {{"bypass", "On"}, "On"},        {{"sc_lpf", "5000"}, "5.0 kHz"},
    };
    for (const auto& c : cases) {
        ClapPlugin plugin(library());
        apply_settings(plugin, {c.setting});
        const auto param = plugin.find_param(c.setting.id);
        ASSERT_TRUE(param) << c.setting.id;
        EXPECT_EQ(plugin.value_text(param->id, plugin.value(param->id)), c.shown) << c.setting.id << "=" << c.setting.text;
    }
}

TEST_F(ToolTest, UnknownIdsAndUnreadableTextsAreUsageErrors) {
    const std::vector<ParamSetting> bad[] = {{{"treshold", "-20"}}, {{"thresh", "loud"}}, {{"style", "opto"}},
                                             {{"thresh", "-12dB"}}};
    for (const auto& settings : bad) {
        ClapPlugin plugin(library());
        EXPECT_THROW(apply_settings(plugin, settings), UsageError) << settings[0].id << "=" << settings[0].text;
    }
}

// A host's text entry clamps; the tool refuses a number it cannot honour and
// names the range, in whatever units the number was typed.
TEST_F(ToolTest, NumbersBeyondTheRangeAreRefusedWithTheRange) {
    const ParamSetting beyond[] = {
        {"thresh", "1e39"}, {"thresh", "-100"},     {"thresh", "0.01"}, {"thresh", "-1e400"}, {"ratio", "-5"},
        {"ratio", "20.5"},  {"mix", "101"},         {"mix", "-1%"},     {"atk", "0.09 ms"},   {"sc_lpf", "25 kHz"},
        {"sc_lpf", "1999"}, {"sc_hpf", "19.9 Hz"},
    };
    const auto refusal = [](const ParamSetting& setting) -> std::string {
        ClapPlugin plugin(library());
        try {
            apply_settings(plugin, {setting});
            return "";
        } catch (const UsageError& e) {
            return e.what();
        }
    };
    for (const auto& setting : beyond)
        EXPECT_NE(refusal(setting).find("outside the range"), std::string::npos) << setting.id << "=" << setting.text;
    EXPECT_EQ(refusal({"ratio", "-5"}), "ratio=-5 is outside the range of Ratio, 1.0:1 to 20.0:1");
    EXPECT_EQ(refusal({"thresh", "-60"}), "thresh=-60 is outside the range of Threshold, -48.0 dB to 0.0 dB");

    const ParamSetting ends[] = {
        {"thresh", "0"},      {"thresh", "-48"},   {"thresh", "-48.0 dB"}, {"ratio", "1"}, {"ratio", "20"},
        {"mix", "0"},         {"mix", "100"},      {"mix", "100%"},        {"atk", "0.1"}, {"hold", "0"},
        {"sc_lpf", "20 kHz"}, {"sc_lpf", "20000"}, {"sc_hpf", "20"},       {"bypass", "On"},
    };
    for (const auto& setting : ends) EXPECT_EQ(refusal(setting), "") << setting.id << "=" << setting.text;
}

TEST_F(ToolTest, StateDocumentAppliesBeforeTheSettings) {
    const AudioFile input = testing::stereo_test_signal();
    const std::string fresh = unwrap_state_document(ClapPlugin(library()).save_state()).value();
    const std::string lowered = std::regex_replace(fresh, std::regex(R"("thresh":\{"f32":-18\.0\})"), R"("thresh":{"f32":-40.0})");
    ASSERT_NE(lowered, fresh);

    const RenderResult from_state = render_with(input, {}, lowered);
    EXPECT_EQ(from_state.output.channels, render_with(input, {{"thresh", "-40"}}).output.channels);
    EXPECT_EQ(from_state.state_document, lowered);
    // --set wins over the state it follows.
    EXPECT_EQ(render_with(input, {{"thresh", "-18"}}, lowered).output.channels, render_with(input, {}).output.channels);
    EXPECT_THROW(render_with(input, {}, std::string("{\"version\":\"1.2.0\"}")), ToolError);
}

TEST_F(ToolTest, MonoInputUsesTheMonoLayout) {
    const AudioFile input = testing::mono_test_signal();
    const RenderResult result = render_with(input, {});
    EXPECT_EQ(result.layout, kLayoutMono);
    ASSERT_EQ(result.output.channel_count(), 1u);
    EXPECT_EQ(result.output.frames(), input.frames());
    EXPECT_LT(rms_db(result.output), rms_db(input) - 1.0f);
}

TEST_F(ToolTest, SidechainFileDrivesTheDetector) {
    const AudioFile input = testing::stereo_test_signal();
    // A short, silent sidechain (padded with more silence) leaves nothing to react to...
    const AudioFile silent = make_silence(input.sample_rate, 1, input.frames() / 4);
    const RenderResult quiet_key = render_with(input, {}, std::nullopt, &silent);
    EXPECT_EQ(quiet_key.layout, kLayoutStereoSidechain);
    const float internal = rms_db(render_with(input, {}).output);
    EXPECT_GT(rms_db(quiet_key.output), internal + 1.0f);
    // ...and choosing the internal source again ignores the file.
    const RenderResult internal_again = render_with(input, {{"sc_src", "Internal"}}, std::nullopt, &silent);
    EXPECT_NEAR(rms_db(internal_again.output), internal, 0.01f);

    // A loud key pulls down an input too quiet to reach the threshold itself.
    AudioFile quiet = input;
    for (auto& channel : quiet.channels)
        for (float& s : channel) s *= 0.03f;  // about -30 dB
    EXPECT_NEAR(rms_db(render_with(quiet, {}).output), rms_db(quiet), 0.5f);
    EXPECT_LT(rms_db(render_with(quiet, {}, std::nullopt, &input).output), rms_db(quiet) - 3.0f);
}

TEST_F(ToolTest, InputsThatFitNoLayoutAreRefused) {
    AudioFile surround = testing::stereo_test_signal();
    surround.channels.push_back(surround.channels[0]);
    EXPECT_THROW(render_with(surround, {}), ToolError);
    const AudioFile mono = testing::mono_test_signal();
    EXPECT_THROW(render_with(mono, {}, std::nullopt, &mono), ToolError);
    AudioFile other_rate = testing::stereo_test_signal();
    other_rate.sample_rate = 44100;
    const AudioFile input = testing::stereo_test_signal();
    EXPECT_THROW(render_with(input, {}, std::nullopt, &other_rate), ToolError);
}

TEST_F(ToolTest, LayoutsAndStringIdsAsAHostSeesThem) {
    ClapPlugin plugin(library());
    const auto layouts = plugin.layouts();
    ASSERT_EQ(layouts.size(), 3u);
    EXPECT_EQ(layouts[0].name, kLayoutStereoSidechain);
    ASSERT_EQ(layouts[0].inputs.size(), 2u);
    EXPECT_EQ(layouts[0].inputs[1].name, "Sidechain Input");
    EXPECT_EQ(layouts[2].name, kLayoutMono);
    EXPECT_EQ(layouts[2].outputs.at(0).channels, 1u);

    // Every parameter the host lists has a string id from the state document.
    const auto ids = param_string_ids(plugin);
    const auto params = plugin.params();
    ASSERT_EQ(params.size(), 22u);
    for (const auto& p : params) EXPECT_TRUE(ids.contains(p.id)) << p.name;
    EXPECT_EQ(param_choices(plugin, *plugin.find_param("style")), (std::vector<std::string>{"Clean", "Punch", "Opto", "FET"}));
    EXPECT_TRUE(param_choices(plugin, *plugin.find_param("thresh")).empty());
}

}  // namespace
}  // namespace veltrano::tool
