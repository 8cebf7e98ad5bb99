#pragma once
// The `preset` command and `render --preset`: presets as the plug-in's own
// preset-discovery factory lists them (factory presets inside the plug-in,
// user presets as files in the folder it declares), loaded through its
// preset-load extension as a CLAP host loads them.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "clap_host.h"

namespace veltrano::tool {

struct PresetEntry {
    std::string name;        // a file's stem when it is unreadable
    bool factory = false;
    std::string file;        // user presets
    std::string load_key;    // factory presets
    std::string error;       // why a user file cannot be loaded; empty when it can
};

struct PresetCatalogue {
    std::string user_folder;  // empty when the plug-in declares none
    std::string extension;    // of user preset files, no dot
    std::vector<PresetEntry> presets;  // factory presets first, then user presets by name
};

// Throws ToolError when the plug-in offers no preset discovery.
PresetCatalogue discover_presets(const ClapLibrary& library);

// A preset by name (factory first), or a preset file by path; throws
// UsageError naming the presets there are.
PresetEntry find_preset(const PresetCatalogue& catalogue, std::string_view name_or_file);

// Sets an inactive plug-in to the preset; throws ToolError when it refuses.
void load_preset(ClapPlugin& plugin, const PresetEntry& preset);

// The presets as `info` and `preset list` show them.
void print_presets(const PresetCatalogue& catalogue, std::ostream& out);

void run_preset_command(const ClapLibrary& library, const PresetOptions& options, std::ostream& out);

}  // namespace veltrano::tool
