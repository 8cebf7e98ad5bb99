#include "state/preset_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "state/state_document.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderName = "Presets";
// What Windows refuses in a file name, besides control characters.
constexpr std::string_view kRefusedCharacters = "<>:\"/\\|?*";
constexpr std::array<std::string_view, 22> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

fs::path environment_path(const char* name) {
#if defined(_WIN32)
    std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide.c_str());
#else
    const char* value = std::getenv(name);
#endif
    return value != nullptr && *value ? fs::path(value) : fs::path();
}

// Opened by its wide name on Windows, so any name a user types works.
std::FILE* open_file(const fs::path& file, bool write) {
#if defined(_WIN32)
    return _wfopen(file.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(file.c_str(), write ? "wb" : "rb");
#endif
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The longest prefix of at most `limit` bytes that ends between UTF-8 characters.
std::string_view cut_at_character(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string_view trimmed(std::string_view text, std::string_view junk) {
    const size_t first = text.find_first_not_of(junk);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(junk) - first + 1);
}

bool is_reserved_name(std::string_view stem) {
    const std::string_view base = stem.substr(0, stem.find('.'));  // "con.txt" is reserved too
    return std::ranges::any_of(kReservedNames, [&](std::string_view reserved) {
        return std::ranges::equal(base, reserved, [](char a, char b) { return std::toupper((unsigned char)a) == b; });
    });
}

std::optional<std::string> read_small_file(const fs::path& file, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        error = "is not a regular file";
        return std::nullopt;
    }
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxPresetFileBytes) {
        error = ec ? "cannot be read: " + ec.message()
                   : "is larger than " + std::to_string(kMaxPresetFileBytes) + " bytes";
        return std::nullopt;
    }
    std::FILE* in = open_file(file, false);
    if (in == nullptr) {
        error = "cannot be opened";
        return std::nullopt;
    }
    // One byte more than allowed tells a file that grew since from one that did not.
    std::string text(kMaxPresetFileBytes + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), in);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || got > kMaxPresetFileBytes) {
        error = failed ? "cannot be read" : "is larger than " + std::to_string(kMaxPresetFileBytes) + " bytes";
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

// The whole document to `file`, flushed to the disk before it counts as written.
bool write_whole_file(const fs::path& file, std::string_view bytes) {
    std::FILE* out = open_file(file, true);
    if (out == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
#if !defined(_WIN32)
    ok = ok && ::fsync(fileno(out)) == 0;
#endif
    return std::fclose(out) == 0 && ok;
}

}  // namespace

fs::path path_from_utf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string utf8_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path user_preset_folder(std::string_view vendor, std::string_view product) {
#if defined(_WIN32)
    fs::path base = environment_path("APPDATA");
#else
    fs::path base = environment_path("XDG_DATA_HOME");
    // The XDG rule: a relative value is no value.
    if (base.empty() || base.is_relative()) {
        const fs::path home = environment_path("HOME");
        base = home.empty() ? fs::path() : home / ".local" / "share";
    }
#endif
    if (base.empty()) return {};
    return base / path_from_utf8(vendor) / path_from_utf8(product) / kFolderName;
}

std::optional<std::string> preset_name(std::string_view typed) {
    std::string name;
    for (const char c : typed)
        if (!is_control(static_cast<unsigned char>(c))) name += c;
    const std::string_view kept = cut_at_character(trimmed(name, " "), kMaxPresetNameBytes);
    const std::string_view result = trimmed(kept, " ");
    if (result.empty()) return std::nullopt;
    return std::string(result);
}

std::string preset_file_stem(std::string_view name) {
    std::string stem;
    for (const char c : cut_at_character(name, kMaxPresetNameBytes)) {
        const bool refused = is_control(static_cast<unsigned char>(c)) || kRefusedCharacters.find(c) != std::string_view::npos;
        stem += refused ? '_' : c;
    }
    // Windows drops a trailing dot or space; a leading dot hides the file.
    stem = std::string(trimmed(stem, " ."));
    if (stem.empty()) return "Preset";
    if (is_reserved_name(stem)) stem += '_';
    return stem;
}

UserPreset read_user_preset(const fs::path& file, const ParamSet& params) {
    UserPreset preset;
    preset.file = file;
    preset.name = utf8_of(file.stem());
    const auto text = read_small_file(file, preset.error);
    if (!text) return preset;
    const auto name = preset_document_name(params, *text);
    const auto kept_name = name ? preset_name(*name) : std::nullopt;
    if (!kept_name || *kept_name != *name) {
        preset.error = "holds no preset this plug-in can load";
        return preset;
    }
    preset.name = *name;
    preset.document = *text;
    return preset;
}

std::vector<UserPreset> list_user_presets(const fs::path& folder, std::string_view extension,
                                          const ParamSet& params) {
    std::vector<UserPreset> presets;
    std::error_code ec;
    std::string wanted(1, '.');
    wanted.append(extension);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == wanted) presets.push_back(read_user_preset(it->path(), params));
    std::ranges::sort(presets, {}, &UserPreset::name);
    return presets;
}

SaveResult save_user_preset(const fs::path& folder, std::string_view extension, std::string_view name,
                            std::string_view document, SaveMode mode, const ParamSet& params) {
    if (folder.empty()) return {{}, "no user data folder is known (HOME or APPDATA is not set)"};
    const auto kept = preset_name(name);
    if (!kept || *kept != name) return {{}, "a preset name needs a printable character and at most " +
                                                std::to_string(kMaxPresetNameBytes) + " bytes"};
    const fs::path file = folder / path_from_utf8(preset_file_stem(name) + "." + std::string(extension));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) {
        const UserPreset existing = read_user_preset(file, params);
        if (mode == SaveMode::refuse_existing || !existing.readable() || existing.name != name)
            return {file, "a preset already uses the file " + utf8_of(file)};
    }
    fs::create_directories(folder, ec);
    if (ec) return {file, "cannot create " + utf8_of(folder) + ": " + ec.message()};

    fs::path temporary = file;
    temporary += ".part";
    if (!write_whole_file(temporary, document)) {
        fs::remove(temporary, ec);
        return {file, "cannot write " + utf8_of(temporary) + " (is the disk full?)"};
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return {file, "cannot rename " + utf8_of(temporary) + ": " + ec.message()};
    }
    return {file, {}};
}

}  // namespace fw
