#include "lv2/lv2_ports.h"

#include <algorithm>

namespace fw::lv2 {
namespace {

constexpr Variant kBoth[] = {Variant::WithSidechain, Variant::NoSidechain};

const BusLayout* layout_without_sidechain(const PluginInfo& info) {
    const BusLayout& first = info.layouts.front();
    if (first.sidechain_channels == 0) return nullptr;
    const auto it = std::ranges::find_if(info.layouts, [&](const BusLayout& layout) {
        return layout.sidechain_channels == 0 && layout.main_channels == first.main_channels;
    });
    return it != info.layouts.end() ? &*it : nullptr;
}

}  // namespace

std::span<const Variant> variants(const PluginInfo& info) {
    return std::span(kBoth).first(layout_without_sidechain(info) != nullptr ? 2 : 1);
}

const BusLayout& lv2_layout(const PluginInfo& info, Variant variant) {
    const BusLayout* plain = layout_without_sidechain(info);
    return variant == Variant::NoSidechain && plain != nullptr ? *plain : info.layouts.front();
}

PortMap port_map(const PluginInfo& info, const ParamSet& params, Variant variant) {
    const BusLayout& layout = lv2_layout(info, variant);
    return {layout.main_channels, layout.sidechain_channels, static_cast<uint32_t>(params.param_map().size())};
}

std::string plugin_uri(const PluginInfo& info, Variant variant) {
    std::string uri = std::string(info.url) + "/lv2/" + std::string(info.clap_id);
    if (variant == Variant::NoSidechain) uri += "/no-sidechain";
    return uri;
}

std::string plugin_name(const PluginInfo& info, Variant variant) {
    std::string name(info.name);
    if (variant == Variant::NoSidechain) name += " (No Sidechain)";
    return name;
}

std::optional<Variant> variant_of_uri(const PluginInfo& info, std::string_view uri) {
    for (const Variant variant : variants(info))
        if (plugin_uri(info, variant) == uri) return variant;
    return std::nullopt;
}

std::string ui_uri(const PluginInfo& info) { return plugin_uri(info, Variant::WithSidechain) + "#ui"; }
std::string state_key_uri(const PluginInfo& info) { return plugin_uri(info, Variant::WithSidechain) + "#state"; }

}  // namespace fw::lv2
