// Joins the compressor to the framework's format adapters in the plug-in
// library hosts load.

#include "comp_plugin.h"
#include "editor/editor.h"
#include "identity.h"

namespace veltrano {
namespace {

// The compressor and its editor meet here only: neither includes the other.
class CompWithEditor final : public CompPlugin {
public:
    // Hands the editor clones of the shared handles; asked once per instance.
    std::unique_ptr<fw::Editor> create_editor() override { return editor::create_editor(params_handle, history, meters); }
};

}  // namespace
}  // namespace veltrano

namespace fw {

const PluginInfo& plugin_info() { return veltrano::comp_info(); }
std::unique_ptr<Plugin> create_plugin() { return std::make_unique<veltrano::CompWithEditor>(); }

}  // namespace fw
