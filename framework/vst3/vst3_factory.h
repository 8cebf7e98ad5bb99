#pragma once
// The module's one plug-in factory: it lists the plug-in's single class and
// creates its instances.

#include "vst3/vst3_abi.h"

namespace fw {

inline constexpr char kVst3Category[] = "Audio Module Class";
inline constexpr char kVst3SdkVersion[] = "VST 3.7.14";

// The process-wide factory; each call hands out one more reference.
vst3::IPluginFactory* vst3_factory();

}  // namespace fw
