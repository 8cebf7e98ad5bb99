#pragma once
// The bundle's Turtle files, written at build time from the same identity and
// parameter list the other formats publish, so the three never disagree:
// manifest.ttl (what the bundle holds, with the versions hosts compare when
// two bundles offer the same plug-in) and each plug-in's description
// (ports, editor, extensions).

#include <span>
#include <string>
#include <string_view>

#include "lv2/lv2_ports.h"
#include "plugin/plugin.h"

namespace fw::lv2 {

struct BundleFiles {
    std::string_view binary;  // the library, relative to the bundle
    // One description file name per variant, in the order of variants().
    std::span<const std::string_view> descriptions;
};

std::string manifest_ttl(const PluginInfo& info, const BundleFiles& files);
// One variant's ports, with the editor they share.
std::string description_ttl(const PluginInfo& info, const ParamSet& params, const BundleFiles& files,
                            Variant variant);

}  // namespace fw::lv2
