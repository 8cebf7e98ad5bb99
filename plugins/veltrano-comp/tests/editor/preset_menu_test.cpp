// The header's preset selector through real frames of the editor, with a
// user data folder of its own: Save As typed in place, loading a user preset
// as one undo step, Previous and Next, Save, Rename, Delete after asking, and
// the mark while the values differ from the loaded preset.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "comp_editor_fixture.h"

namespace veltrano::editor {
namespace {

namespace fs = std::filesystem;

class PresetMenu : public CompEditorFixture {
protected:
    PresetMenu() {
        char pattern[] = "/tmp/veltrano-editor-presets-XXXXXX";
        home_ = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", home_.c_str(), 1);
    }
    ~PresetMenu() override {
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(home_);
    }
    fs::path folder() const { return home_ / "Veltrano" / "Veltrano Comp" / "Presets"; }

    void open_menu(const char* closed_text) {
        frame();
        click(must_find(ItemKind::Combo, closed_text));
        frame();
        frame();
    }
    void choose(const char* closed_text, const char* entry) {
        open_menu(closed_text);
        click(must_find(ItemKind::Selectable, entry));
        frame();
    }
    // Types over the field's text and presses Enter.
    void type_name(const char* name) {
        frame();
        harness.type(name);
        frame();
        tap(ImGuiKey_Enter);
        frame();
    }
    void save_as(const char* closed_text, const char* name) {
        choose(closed_text, "Save As...");
        type_name(name);
    }

private:
    fs::path home_;
};

TEST_F(PresetMenu, SaveAsTypesTheNameInPlaceAndListsThePreset) {
    params.thresh.set_plain(-27.0f);
    choose("Default Setting", "Save As...");
    EXPECT_FALSE(find(ItemKind::Combo, "Default Setting")) << "the field stands in the menu's place";
    type_name("Lead Vox");
    ASSERT_TRUE(fs::exists(folder() / "Lead Vox.vcpreset"));
    EXPECT_TRUE(find(ItemKind::Combo, "Lead Vox")) << "the saved preset is the loaded one, unchanged";
    EXPECT_TRUE(setter.calls.empty()) << "saving changes no parameter";

    open_menu("Lead Vox");
    EXPECT_TRUE(must_find(ItemKind::Selectable, "Lead Vox").selected);
    EXPECT_TRUE(find(ItemKind::Selectable, "Rename..."));
}

TEST_F(PresetMenu, ANameInUseIsRefusedAndEscapeCancels) {
    save_as("Default Setting", "Kick");
    const auto written = fs::last_write_time(folder() / "Kick.vcpreset");
    params.ratio.set_plain(9.0f);
    save_as("Kick *", "Kick");
    EXPECT_EQ(fs::last_write_time(folder() / "Kick.vcpreset"), written) << "never over another preset";
    EXPECT_FALSE(find(ItemKind::Combo, "Kick *")) << "the field stays open with the reason";
    tap(ImGuiKey_Escape);
    frame();
    EXPECT_TRUE(find(ItemKind::Combo, "Kick *"));

    save_as("Kick *", "Drum Bus Punch");
    EXPECT_FALSE(find(ItemKind::Combo, "Kick *")) << "nor under a factory preset's name";
    EXPECT_FALSE(fs::exists(folder() / "Drum Bus Punch.vcpreset"));
}

TEST_F(PresetMenu, LoadingAUserPresetIsOneStepAndOneGesturePerPresetParameter) {
    params.thresh.set_plain(-33.0f);
    params.style.set_plain(3.0f);
    save_as("Default Setting", "Smash");
    choose("Smash", "Default Setting");
    params.bypass.set_plain(1.0f);
    setter.clear();
    const size_t steps = editor.undo_history().steps();

    choose("Default Setting", "Smash");
    EXPECT_FLOAT_EQ(params.thresh.plain(), -33.0f);
    EXPECT_EQ(params.style.index(), 3u);
    EXPECT_TRUE(params.bypass.on()) << "a preset leaves bypass alone";
    EXPECT_EQ(setter.complete_gestures().size(), 20u) << "a user preset is a document: HQ too";
    EXPECT_EQ(editor.undo_history().steps(), steps + 1);
    EXPECT_TRUE(find(ItemKind::Combo, "Smash"));

    tap(ImGuiKey_Z);  // without Ctrl: nothing
    harness.set_ctrl(true);
    tap(ImGuiKey_Z);
    harness.set_ctrl(false);
    frame();
    EXPECT_FLOAT_EQ(params.thresh.plain(), -18.0f) << "one undo takes the whole preset back";
}

TEST_F(PresetMenu, PreviousAndNextStepThroughFactoryThenUserPresets) {
    save_as("Default Setting", "Zed");
    choose("Zed", "Default Setting");
    click(must_find(ItemKind::Button, ">"));
    EXPECT_TRUE(find(ItemKind::Combo, FACTORY_PRESETS[1].name));
    click(must_find(ItemKind::Button, "<"));
    click(must_find(ItemKind::Button, "<"));
    EXPECT_TRUE(find(ItemKind::Combo, "Zed")) << "before the first comes the last user preset";
    click(must_find(ItemKind::Button, "<"));
    EXPECT_TRUE(find(ItemKind::Combo, FACTORY_PRESETS[6].name));
    click(must_find(ItemKind::Button, ">"));
    click(must_find(ItemKind::Button, ">"));
    EXPECT_TRUE(find(ItemKind::Combo, FACTORY_PRESETS[0].name)) << "after the last comes the first";
}

TEST_F(PresetMenu, SaveRenameAndDeleteTheLoadedPreset) {
    save_as("Default Setting", "Bus");
    params.knee.set_plain(12.0f);
    choose("Bus *", "Save");
    EXPECT_TRUE(find(ItemKind::Combo, "Bus")) << "saved: the mark goes";
    {
        std::ifstream in(folder() / "Bus.vcpreset");
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(text.find(R"("knee":{"f32":12.0})"), std::string::npos) << text;
    }

    choose("Bus", "Rename...");
    type_name("Bus Glue");
    EXPECT_FALSE(fs::exists(folder() / "Bus.vcpreset"));
    EXPECT_TRUE(fs::exists(folder() / "Bus Glue.vcpreset"));
    EXPECT_TRUE(find(ItemKind::Combo, "Bus Glue"));

    choose("Bus Glue", "Delete...");
    click(must_find(ItemKind::Button, "Keep"));
    EXPECT_TRUE(fs::exists(folder() / "Bus Glue.vcpreset")) << "kept when not confirmed";
    choose("Bus Glue", "Delete...");
    click(must_find(ItemKind::Button, "Delete"));
    EXPECT_FALSE(fs::exists(folder() / "Bus Glue.vcpreset"));
    EXPECT_TRUE(find(ItemKind::Combo, "Default Setting"));
}

TEST_F(PresetMenu, AnUnreadableFileIsListedButCannotBeChosen) {
    fs::create_directories(folder());
    std::ofstream(folder() / "Broken.vcpreset") << R"({"name":"Broken","params":{"thresh":)";
    open_menu("Default Setting");
    EXPECT_FALSE(find(ItemKind::Selectable, "Broken"));
    click(must_find(ItemKind::Label, "veltrano"));  // closes the list
    click(must_find(ItemKind::Button, ">"));
    click(must_find(ItemKind::Button, "<"));
    click(must_find(ItemKind::Button, "<"));
    EXPECT_TRUE(find(ItemKind::Combo, FACTORY_PRESETS[6].name)) << "Previous passes over it";
}

}  // namespace
}  // namespace veltrano::editor
