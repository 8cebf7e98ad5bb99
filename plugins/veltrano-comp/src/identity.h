#pragma once
// How hosts identify the compressor and which bus layouts it offers. These
// values are stored in hosts' projects: never change them.

#include "plugin/plugin.h"

namespace veltrano {

const fw::PluginInfo& comp_info();

}  // namespace veltrano
