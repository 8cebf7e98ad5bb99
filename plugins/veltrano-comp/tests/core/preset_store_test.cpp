// User preset files: names made safe as file names, no silent overwrite, a
// failed save that leaves the older file whole, and a folder listing that
// shows bad files as unreadable instead of loading them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "comp_params.h"
#include "identity.h"
#include "state/preset_store.h"
#include "state/state_document.h"

namespace {

namespace fs = std::filesystem;
using veltrano::CompParams;

class PresetStore : public ::testing::Test {
protected:
    PresetStore() {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/veltrano-store-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    ~PresetStore() override { fs::remove_all(root_); }

    // The fixture does not create this folder, so a test that writes files into it by hand must
    // create it first.
    fs::path folder() const { return root_ / "Presets"; }
    // The text is built from the current values of params, so changing a parameter between two
    // saves changes the bytes that a test compares.
    std::string document(std::string_view name) {
        return *fw::write_preset_document(params, veltrano::comp_info().version, name);
    }
    fw::SaveResult save(std::string_view name, fw::SaveMode mode = fw::SaveMode::refuse_existing) {
        return fw::save_user_preset(folder(), "vcpreset", name, document(name), mode, params);
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    CompParams params;

private:
    fs::path root_;
};

TEST(PresetNames, BecomeSafeFileNames) {
    // Separators and reserved punctuation each become an underscore. A reserved device name gets a
    // trailing underscore in either case and even with an extension, while CONSOLE only begins
    // like one and stays. Dots and spaces are stripped from the ends, so ".." has nothing left and
    // falls back to "Preset".
    struct Case {
        std::string_view name, stem;
    } const cases[] = {
        {"Vocal Warm", "Vocal Warm"},
        {"Drums/Room\\Kit", "Drums_Room_Kit"},
        {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
        {"CON", "CON_"},
        {"lpt1", "lpt1_"},
        {"nul.txt", "nul.txt_"},
        {"CONSOLE", "CONSOLE"},
        {"..", "Preset"},
        {" trailing dot. ", "trailing dot"},
        {".hidden", "hidden"},
        {"Ünïcödé ☃", "Ünïcödé ☃"},
    };
    for (const Case& c : cases) EXPECT_EQ(fw::preset_file_stem(c.name), c.stem) << c.name;
}

TEST(PresetNames, AreTrimmedBoundedAndPrintable) {
    EXPECT_EQ(fw::preset_name("  Glue \n"), "Glue");
    // A control character inside the name is dropped and not turned into a space.
    EXPECT_EQ(fw::preset_name("Tab\tbed"), "Tabbed");
    EXPECT_FALSE(fw::preset_name(" \t\n").has_value());
    // Cut at a character boundary: 63 ASCII bytes and a two-byte letter make 65.
    const std::string long_name = std::string(63, 'x') + "é";
    EXPECT_EQ(fw::preset_name(long_name), std::string(63, 'x'));
    EXPECT_LE(fw::preset_file_stem(std::string(300, 'y')).size(), fw::kMaxPresetNameBytes);
}

TEST_F(PresetStore, TheFirstSaveCreatesTheFolderAndListingReadsItBack) {
    // A folder that does not exist yet lists as empty and is no error.
    EXPECT_TRUE(fw::list_user_presets(folder(), "vcpreset", params).empty());
    params.thresh.set_plain(-27.0f);
    const auto saved = save("Bus / Glue");
    ASSERT_TRUE(saved.error.empty()) << saved.error;
    // Only the file name loses the slash; the document inside keeps the name as typed, and the
    // listing below shows that one.
    EXPECT_EQ(saved.file, folder() / "Bus _ Glue.vcpreset");
    EXPECT_EQ(read(saved.file), document("Bus / Glue"));
    ASSERT_TRUE(save("Another").error.empty());
    // A file with another extension is left out of the listing altogether, unlike a broken preset,
    // which is listed as unreadable.
    std::ofstream(folder() / "notes.txt") << "not a preset";

    const auto listed = fw::list_user_presets(folder(), "vcpreset", params);
    ASSERT_EQ(listed.size(), 2u);
    // "Another" was saved second but is listed first, so the order of saving does not decide the
    // order of the list.
    EXPECT_EQ(listed[0].name, "Another");
    EXPECT_EQ(listed[1].name, "Bus / Glue");
    EXPECT_TRUE(listed[1].readable());

    CompParams loaded;
    ASSERT_TRUE(fw::read_preset_document(loaded, listed[1].document));
    EXPECT_EQ(loaded.thresh.plain(), -27.0f);
}

TEST_F(PresetStore, NoSaveReplacesAnotherPreset) {
    ASSERT_TRUE(save("Kick").error.empty());
    const std::string first = read(folder() / "Kick.vcpreset");
    // The new ratio makes the next document differ from the first, so an overwrite would show in
    // the bytes read back.
    params.ratio.set_plain(10.0f);
    EXPECT_FALSE(save("Kick").error.empty()) << "a second preset of the same name";
    EXPECT_FALSE(save("Kick ").error.empty()) << "a name that is not kept as typed";
    ASSERT_TRUE(save("Kick/Snare").error.empty());
    EXPECT_FALSE(save("Kick_Snare").error.empty()) << "another name for the same file";
    // "Kick/Snare" and "Kick_Snare" both lead to Kick_Snare.vcpreset. Replace mode overwrites a
    // file only for the same preset name, so one preset cannot wipe out another whose name merely
    // maps to the same file.
    EXPECT_FALSE(save("Kick_Snare", fw::SaveMode::replace).error.empty()) << "replacing holds the name too";
    EXPECT_EQ(read(folder() / "Kick.vcpreset"), first);

    ASSERT_TRUE(save("Kick", fw::SaveMode::replace).error.empty());
    EXPECT_NE(read(folder() / "Kick.vcpreset"), first);
}

TEST_F(PresetStore, AFailedWriteLeavesTheOlderPresetWhole) {
    ASSERT_TRUE(save("Keep").error.empty());
    const std::string kept = read(folder() / "Keep.vcpreset");
    // The temporary cannot be written: its name is taken by a folder.
    fs::create_directories(folder() / "Keep.vcpreset.part");
    // Without a changed value the old and new documents would be equal, and the comparison below
    // could not tell a kept file from a rewritten one.
    params.knee.set_plain(1.0f);
    EXPECT_FALSE(save("Keep", fw::SaveMode::replace).error.empty());
    EXPECT_EQ(read(folder() / "Keep.vcpreset"), kept);
}

TEST_F(PresetStore, BadFilesAreListedAsUnreadable) {
    // The four entries fail in different ways: JSON cut off midway, a state document in place of a
    // preset, a file one byte over the size limit, and a folder bearing the preset extension.
    fs::create_directories(folder());
    std::ofstream(folder() / "Cut.vcpreset") << R"({"name":"Cut","params":{"thresh":{"f32":-3)";
    std::ofstream(folder() / "State.vcpreset") << *fw::write_state_document(params, "1.2.0");
    std::ofstream(folder() / "Huge.vcpreset") << std::string(fw::kMaxPresetFileBytes + 1, ' ');
    fs::create_directories(folder() / "Folder.vcpreset");
    const auto listed = fw::list_user_presets(folder(), "vcpreset", params);
    ASSERT_EQ(listed.size(), 4u);
    for (const auto& preset : listed) {
        EXPECT_FALSE(preset.readable()) << preset.name;
        EXPECT_TRUE(preset.document.empty()) << preset.name;
        // With no usable name inside, the entry is shown under its file stem, so the user can
        // still find the bad file.
        EXPECT_EQ(preset.name, preset.file.stem().string());
    }
}

TEST(PresetFolder, FollowsTheDataHome) {
    const auto& info = veltrano::comp_info();
    // The environment belongs to the whole process, so these settings would reach later tests if
    // they were not unset at the end. An absolute XDG_DATA_HOME wins, a relative one falls back to
    // .local/share under HOME, and with neither set the path is empty.
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(fw::user_preset_folder(info.vendor, info.name), fs::path("/data/home/Veltrano/Veltrano Comp/Presets"));
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    setenv("HOME", "/home/producer", 1);
    EXPECT_EQ(fw::user_preset_folder(info.vendor, info.name), fs::path("/home/producer/.local/share/Veltrano/Veltrano Comp/Presets"));
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_TRUE(fw::user_preset_folder(info.vendor, info.name).empty());
}

}  // namespace
