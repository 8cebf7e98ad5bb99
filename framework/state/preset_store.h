#pragma once
// User presets: one preset document a file, in a folder of the user's data
// that every format and the command-line tool share. Read and written on the
// main thread only; nothing here is for the audio thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/param_set.h"

namespace fw {

inline constexpr size_t kMaxPresetNameBytes = 64;
// Far beyond any preset of ours, and what a hostile file may make us read.
inline constexpr size_t kMaxPresetFileBytes = 64 * 1024;

// $XDG_DATA_HOME/<vendor>/<name>/Presets (~/.local/share/... without it) on
// Linux, %APPDATA%\<vendor>\<name>\Presets on Windows; empty when the
// environment names no home.
std::filesystem::path user_preset_folder(std::string_view vendor, std::string_view product);

// Paths as the formats pass them, UTF-8 on every system (a path's own
// narrow text is the ANSI code page on Windows).
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

// A typed name as a preset keeps it: trimmed, control characters dropped,
// cut to kMaxPresetNameBytes at a character boundary; nullopt when nothing is left.
std::optional<std::string> preset_name(std::string_view typed);
// A file name's stem for a preset name: no separators or characters that
// Windows refuses, no reserved device name, no trailing dot or space.
std::string preset_file_stem(std::string_view name);

struct UserPreset {
    std::filesystem::path file;
    std::string name;      // the name inside; the file's stem when unreadable
    std::string document;  // empty when unreadable
    std::string error;     // why it cannot be loaded; empty when it can

    bool readable() const { return error.empty(); }
};

// A file read whole and checked as a preset `params` can load; never loaded here.
UserPreset read_user_preset(const std::filesystem::path& file, const ParamSet& params);
// Every file with the extension in the folder, unreadable ones included,
// sorted by name; a folder that does not exist holds none.
std::vector<UserPreset> list_user_presets(const std::filesystem::path& folder, std::string_view extension,
                                          const ParamSet& params);

enum class SaveMode {
    refuse_existing,  // a new name: never over another preset's file
    replace,          // the same preset again: only over a file of that name
};

// Writes the document into folder/<stem>.<extension> (creating the folder)
// through a temporary renamed into place, so a failed write leaves any older
// file whole. Returns the file, or the reason nothing was saved.
struct SaveResult {
    std::filesystem::path file;
    std::string error;
};
SaveResult save_user_preset(const std::filesystem::path& folder, std::string_view extension, std::string_view name,
                            std::string_view document, SaveMode mode, const ParamSet& params);

}  // namespace fw
