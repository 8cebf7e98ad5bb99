// Writes an LV2 bundle's manifest.ttl and plug-in descriptions at build time,
// from the identity and parameters of the plug-in it is linked with:
//   <tool> <bundle folder> <library file name> <description file name>...
// with one description per variant the plug-in offers (lv2_ports.h).

#include <fstream>
#include <iostream>
#include <vector>

#include "lv2/lv2_description.h"

namespace {

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    const fw::PluginInfo& info = fw::plugin_info();
    const auto variants = fw::lv2::variants(info);
    if (argc != 3 + int(variants.size())) {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIR LIBRARY DESCRIPTION (one for each of the "
                  << variants.size() << " variants)\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<std::string_view> descriptions(argv + 3, argv + argc);
    const fw::lv2::BundleFiles files{argv[2], descriptions};
    const auto plugin = fw::create_plugin();
    bool written = write_file(dir + "/manifest.ttl", fw::lv2::manifest_ttl(info, files));
    for (size_t i = 0; i < variants.size(); ++i)
        written = written && write_file(dir + "/" + std::string(descriptions[i]),
                                        fw::lv2::description_ttl(info, plugin->params(), files, variants[i]));
    if (!written) {
        std::cerr << argv[0] << ": cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
