#pragma once
// How the tool writes its files: never over one of its inputs, and never
// half a file where the user's file was. Each output is written whole to a
// temporary file beside it and renamed into place once complete, so a
// failure (a full disk, a file-size limit) leaves the earlier file as it was.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace veltrano::tool {

// Calls `write` with the path of a new temporary file in the folder of
// `path` (of its target, when `path` is a symbolic link), then renames the
// temporary over `path`. Throws ToolError, with the temporary removed, when
// `write` throws or the file cannot be made, flushed or renamed.
void write_complete_file(const std::string& path, const std::function<void(const std::string& temp_path)>& write);
// The same for bytes already in memory.
void write_complete_file(const std::string& path, std::string_view bytes);
// An 8-bit sRGB picture (three bytes a pixel, the top row first) as a PNG file.
void write_png_file(const std::string& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgb);

// True when both paths name one existing file (the same device and inode),
// whatever the names: the same path, a symbolic or hard link, a "../" alias.
bool same_file(const std::string& a, const std::string& b);

}  // namespace veltrano::tool
