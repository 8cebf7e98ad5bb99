// Joins the compressor to the framework's format adapters in the plug-in
// library hosts load.

#include "comp_plugin.h"
#include "identity.h"

namespace fw {

const PluginInfo& plugin_info() { return veltrano::comp_info(); }
std::unique_ptr<Plugin> create_plugin() { return std::make_unique<veltrano::CompPlugin>(); }

}  // namespace fw
