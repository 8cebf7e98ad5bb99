#pragma once
// What host tests need around presets: a private user data folder, preset
// files good and bad, and the state document member a preset should set.

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "factory_presets.h"

namespace preset_files {

using veltrano::FACTORY_PRESETS;
using veltrano::SettingsSnapshot;

// XDG_DATA_HOME pointed at a fresh folder for the test's life.
class UserDataHome {
public:
    UserDataHome() {
        char pattern[] = "/tmp/veltrano-presets-XXXXXX";
        root_ = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    ~UserDataHome() {
        unsetenv("XDG_DATA_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path presets() const { return root_ / "Veltrano" / "Veltrano Comp" / "Presets"; }
    // Writes `bytes` as a preset file and returns its path.
    std::filesystem::path write(std::string_view file_name, std::string_view bytes) const {
        std::filesystem::create_directories(presets());
        const auto path = presets() / file_name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::filesystem::path root_;
};

// A small preset by hand: threshold and character, and a bypass that a
// preset must never set.
inline constexpr std::string_view kHandWritten =
    R"({"name":"Hand Made","version":"1.2.0","params":{"thresh":{"f32":-31.5},"style":{"string":"fet"},)"
    R"("bypass":{"bool":true}}})";

// Files no host may load a value from: cut off, foreign, hostile, nameless.
inline constexpr std::string_view kBadFiles[] = {
    R"({"name":"Cut","version":"1.2.0","params":{"thresh":{"f32":-31.5})",
    R"({"version":"1.2.0","params":{"thresh":{"f32":-31.5}}})",
    R"({"name":"Twice","name":"Twice","params":{"thresh":{"f32":-31.5}}})",
    R"({"name":"","params":{"thresh":{"f32":-31.5}}})",
    R"({"name":"No params","version":"1.2.0"})",
    R"([1,2,3])",
    "\x89PNG\r\n\x1a\n",
    "",
};

inline std::string number(float value) {
    char buffer[32];
    std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
}

// Every member a factory preset sets, as the state document writes it.
inline std::vector<std::string> expected_members(const SettingsSnapshot& s) {
    constexpr const char* kStyles[] = {"clean", "punch", "opto", "fet"};
    constexpr const char* kModes[] = {"stereo", "dual_mono", "mid", "side"};
    constexpr const char* kSplits[] = {"full", "transient", "sustain"};
    const auto f = [](const char* id, float v) { return std::string("\"") + id + "\":{\"f32\":" + number(v) + "}"; };
    const auto b = [](const char* id, bool v) { return std::string("\"") + id + "\":{\"bool\":" + (v ? "true}" : "false}"); };
    const auto e = [](const char* id, const char* v) { return std::string("\"") + id + "\":{\"string\":\"" + v + "\"}"; };
    return {f("thresh", s.thresh), f("ratio", s.ratio), f("knee", s.knee), f("range", s.range), f("atk", s.atk),
            f("hold", s.hold), f("rel", s.rel), f("makeup", s.makeup), f("mix", s.mix), f("sc_hpf", s.sc_hpf),
            f("sc_lpf", s.sc_lpf), e("style", kStyles[int(s.style)]), e("stereo_mode", kModes[int(s.stereo_mode)]),
            e("split", kSplits[int(s.split)]), e("sc_src", "internal"), b("auto_rel", s.auto_rel),
            b("auto_makeup", s.auto_makeup), b("loud_match", s.loud_match), b("all_btn", s.all_btn)};
}

}  // namespace preset_files
