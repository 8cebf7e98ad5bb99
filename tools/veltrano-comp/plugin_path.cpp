#include "plugin_path.h"

#include <cstdlib>
#include <filesystem>

#include "tool_error.h"

namespace veltrano::tool {

std::vector<std::string> default_plugin_paths() {
    std::vector<std::string> paths;
#ifdef VELTRANO_PLUGIN_PATH_FROM_TOOL
    // The plug-in installed or built beside this executable: the package's
    // lib/clap/ next to its bin/, or the bundle of the build folder it is in.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) paths.push_back((self.parent_path() / VELTRANO_PLUGIN_PATH_FROM_TOOL).lexically_normal().string());
#endif
    if (const char* home = std::getenv("HOME"); home && *home)
        paths.push_back((std::filesystem::path(home) / ".clap" / "veltrano_comp.clap").string());
    return paths;
}

std::string resolve_plugin_path(const std::optional<std::string>& explicit_path) {
    if (explicit_path) return *explicit_path;
    std::string looked;
    for (const auto& path : default_plugin_paths()) {
        if (std::filesystem::exists(path)) return path;
        looked += "\n  " + path;
    }
    throw ToolError("no plug-in found; give --plugin PATH. Looked in:" + (looked.empty() ? std::string(" (nowhere)") : looked));
}

}  // namespace veltrano::tool
