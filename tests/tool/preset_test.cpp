// The `preset` command and `render --preset`, through the built tool and the
// plug-in's own preset-discovery factory: what a preset holds renders the
// same as the values it was saved from, and the files are never lost or
// replaced behind the user's back.

#include <gtest/gtest.h>

#include <filesystem>

#include "preset_files.h"
#include "presets.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace veltrano::tool {
namespace {

using preset_files::FACTORY_PRESETS;
using testing::file_bytes;
using testing::run_tool;
using testing::RunResult;
using testing::ToolTest;

const std::string kPlugin = testing::kPluginOption;

// The tool run with its own user data folder.
RunResult run_with_home(const preset_files::UserDataHome& home, const std::string& arguments) {
    (void)home;  // XDG_DATA_HOME is set in this process and passed on to the tool
    return run_tool(arguments + kPlugin);
}

TEST(ToolPresets, SaveListShowAndDeleteAUserPreset) {
    const preset_files::UserDataHome home;
    ASSERT_EQ(run_with_home(home, "preset save 'Room/Kick' --set thresh=-30 --set style=Opto").exit_code, 0);
    const auto file = home.presets() / "Room_Kick.vcpreset";
    const std::string saved = file_bytes(file.string());
    EXPECT_EQ(saved.find(R"({"name":"Room/Kick","version":"1.2.0","params":{)"), 0u) << saved;
    home.write("junk.vcpreset", "{not json");

    RunResult list = run_with_home(home, "preset list");
    ASSERT_EQ(list.exit_code, 0) << list.output;
    for (const auto& preset : FACTORY_PRESETS) EXPECT_NE(list.output.find(preset.name), std::string::npos);
    EXPECT_NE(list.output.find("Room/Kick"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("junk"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("unreadable"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find(home.presets().string()), std::string::npos) << list.output;
    EXPECT_NE(run_with_home(home, "info").output.find("Room/Kick"), std::string::npos);

    const RunResult show = run_with_home(home, "preset show Room/Kick");
    ASSERT_EQ(show.exit_code, 0) << show.output;
    EXPECT_NE(show.output.find("-30.0 dB"), std::string::npos) << show.output;
    EXPECT_NE(show.output.find("Opto"), std::string::npos) << show.output;

    // Never over an existing preset, a factory name, or the same file by another name.
    for (const char* name : {"Room/Kick", "Room_Kick", "'Drum Bus Punch'", "' padded '"})
        EXPECT_EQ(run_with_home(home, std::string("preset save ") + name + " --set thresh=-3").exit_code, 2) << name;
    EXPECT_EQ(file_bytes(file.string()), saved);
    EXPECT_EQ(run_with_home(home, "preset show junk").exit_code, 2);
    EXPECT_EQ(run_with_home(home, "preset delete 'Drum Bus Punch'").exit_code, 2);

    ASSERT_EQ(run_with_home(home, "preset delete Room/Kick").exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(run_with_home(home, "preset delete Room/Kick").exit_code, 2);
}

class ToolPresetRender : public ToolTest {
protected:
    static RenderResult render_preset(const PresetEntry& preset, std::vector<ParamSetting> settings = {}) {
        const AudioFile input = testing::stereo_test_signal();
        RenderRequest request;
        request.input = &input;
        request.settings = std::move(settings);
        request.load_preset = [&](ClapPlugin& plugin) { load_preset(plugin, preset); };
        return render(library(), request);
    }
};

TEST_F(ToolPresetRender, EveryFactoryPresetRendersWithExactlyItsValues) {
    const PresetCatalogue catalogue = discover_presets(library());
    for (size_t i = 0; i < FACTORY_PRESETS.size(); ++i) {
        const PresetEntry preset = find_preset(catalogue, FACTORY_PRESETS[i].name);
        ASSERT_TRUE(preset.factory);
        const std::string state = render_preset(preset).state_document;
        for (const std::string& member : preset_files::expected_members(FACTORY_PRESETS[i]))
            EXPECT_NE(state.find(member), std::string::npos) << FACTORY_PRESETS[i].name << ": " << member;
    }
    // --set lands on top of the preset.
    const std::string state = render_preset(find_preset(catalogue, "Master Bus Glue"), {{"thresh", "-7"}}).state_document;
    EXPECT_NE(state.find(R"("thresh":{"f32":-7.0})"), std::string::npos);
    EXPECT_NE(state.find(R"("ratio":{"f32":2.0})"), std::string::npos);
}

TEST_F(ToolPresetRender, ASavedPresetRendersAsTheValuesItWasSavedFrom) {
    const preset_files::UserDataHome home;
    const std::vector<ParamSetting> settings = {{"thresh", "-33.3"}, {"style", "FET"}, {"mix", "61"},
                                                {"sc_hpf", "140"},   {"hold", "17"},   {"auto_rel", "On"}};
    std::string save = "preset save 'Odd Values'";
    for (const auto& s : settings) save += " --set " + s.id + "=" + s.text;
    ASSERT_EQ(run_with_home(home, save).exit_code, 0);

    const AudioFile input = testing::stereo_test_signal();
    const RenderResult direct = render_with(input, settings);
    const PresetEntry by_name = find_preset(discover_presets(library()), "Odd Values");
    const PresetEntry by_file = find_preset(discover_presets(library()), (home.presets() / "Odd Values.vcpreset").string());
    EXPECT_EQ(render_preset(by_name).output.channels, direct.output.channels);
    EXPECT_EQ(render_preset(by_file).output.channels, direct.output.channels);
}

}  // namespace
}  // namespace veltrano::tool
