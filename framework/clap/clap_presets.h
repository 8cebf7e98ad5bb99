#pragma once
// Presets in a CLAP host's own browser: the preset-discovery factory, which
// declares the factory presets (inside the plug-in, keyed by their index) and
// the user preset folder, and what the preset-load extension does with a
// location the factory gave.

#include <string>

#include "clap/clap_abi.h"
#include "plugin/instance.h"

namespace fw::clap {

const clap_preset_discovery_factory* preset_discovery_factory() noexcept;

// Main thread. False with the reason in `error` when nothing was loaded.
bool load_preset_location(PluginInstance& instance, uint32_t location_kind, const char* location,
                          const char* load_key, std::string& error);

}  // namespace fw::clap
