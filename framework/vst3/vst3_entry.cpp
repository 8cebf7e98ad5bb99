// The module's exported entry points for VST3 hosts.

#include "vst3/vst3_factory.h"

#if defined(_WIN32)
#define VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

VST3_EXPORT vst3::IPluginFactory* VST3_API GetPluginFactory() { return fw::vst3_factory(); }

// Hosts bracket their use of the module with these; the module keeps no state
// that needs setting up or tearing down, so both only succeed.
#if defined(_WIN32)
VST3_EXPORT bool InitDll() { return true; }
VST3_EXPORT bool ExitDll() { return true; }
#else
VST3_EXPORT bool ModuleEntry(void*) { return true; }
VST3_EXPORT bool ModuleExit() { return true; }
#endif
