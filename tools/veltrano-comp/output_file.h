#pragma once
// How the tool writes its files: never over one of its inputs, never over
// anything but a regular file, and never half a file where the user's file
// was. The outputs of one command are written together: each regular file
// whole to a temporary beside it, then (once every one of them is written)
// renamed into place, so a failure (a full disk, a file-size limit, a signal)
// leaves every earlier file as it was and no temporary behind. A device, FIFO
// or socket cannot be replaced: it is written in place, as a sink such as
// /dev/null expects.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veltrano::tool {

struct OutputFile {
    std::string_view role;  // for messages: "output", "plot", ...
    std::string path;
    std::string bytes;
};

// Before any work: throws UsageError for an output that is a symbolic link
// loop or a folder, and for two outputs that are one file.
void check_outputs(std::span<const OutputFile> outputs);

// Writes every file or none; throws ToolError with the temporaries removed.
void write_output_files(std::span<const OutputFile> outputs);

// An 8-bit sRGB picture (three bytes a pixel, the top row first) as PNG bytes.
std::string encode_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgb);

// True when both paths name one existing file (the same device and inode),
// whatever the names: the same path, a symbolic or hard link, a "../" alias.
bool same_file(const std::string& a, const std::string& b);

// Leaves SIGXFSZ and SIGPIPE to the writes themselves, which then fail with
// a message ("File too large", "Broken pipe") instead of ending the tool.
void report_write_signals_as_errors();

}  // namespace veltrano::tool
