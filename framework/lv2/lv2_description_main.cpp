// Writes an LV2 bundle's manifest.ttl and plug-in description at build time,
// from the identity and parameters of the plug-in it is linked with:
//   <tool> <bundle folder> <library file name> <description file name>

#include <fstream>
#include <iostream>

#include "lv2/lv2_description.h"

namespace {

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIR LIBRARY DESCRIPTION\n";
        return 2;
    }
    const std::string dir = argv[1];
    const fw::lv2::BundleFiles files{argv[2], argv[3]};
    const auto plugin = fw::create_plugin();
    const fw::PluginInfo& info = fw::plugin_info();
    if (!write_file(dir + "/manifest.ttl", fw::lv2::manifest_ttl(info, files)) ||
        !write_file(dir + "/" + std::string(files.description),
                    fw::lv2::description_ttl(info, plugin->params(), files))) {
        std::cerr << argv[0] << ": cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
