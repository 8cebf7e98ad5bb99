#pragma once
// The bundle's Turtle files, written at build time from the same identity and
// parameter list the other formats publish, so the three never disagree:
// manifest.ttl (what the bundle holds) and the plug-in's description (ports,
// editor, extensions).

#include <string>
#include <string_view>

#include "plugin/plugin.h"

namespace fw::lv2 {

struct BundleFiles {
    std::string_view binary;       // the library, relative to the bundle
    std::string_view description;  // the description's file name
};

std::string manifest_ttl(const PluginInfo& info, const BundleFiles& files);
std::string description_ttl(const PluginInfo& info, const ParamSet& params, const BundleFiles& files);

}  // namespace fw::lv2
