#include "plugin_path.h"

#include <cstdlib>
#include <filesystem>

#include "tool_error.h"

namespace veltrano::tool {

std::vector<std::string> default_plugin_paths() {
    std::vector<std::string> paths;
#ifdef VELTRANO_INSTALLED_PLUGIN_PATH
    // Installed from a package: the plug-in the same package installed, found
    // relative to this executable (bin/ -> lib/clap/).
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) paths.push_back((self.parent_path() / VELTRANO_INSTALLED_PLUGIN_PATH).lexically_normal().string());
#endif
#ifdef VELTRANO_BUILT_PLUGIN_PATH
    paths.emplace_back(VELTRANO_BUILT_PLUGIN_PATH);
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
