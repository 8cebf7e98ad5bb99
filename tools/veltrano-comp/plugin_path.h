#pragma once
// Where the tool looks for the plug-in when --plugin does not say.

#include <optional>
#include <string>
#include <vector>

namespace veltrano::tool {

// In order: the library this build made (when built along with the plug-in),
// then the user's CLAP folder.
std::vector<std::string> default_plugin_paths();

// `explicit_path` if given, else the first default that exists; throws
// ToolError naming every place it looked.
std::string resolve_plugin_path(const std::optional<std::string>& explicit_path);

}  // namespace veltrano::tool
