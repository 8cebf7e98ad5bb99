// The one symbol CLAP hosts look up in the library. Compiled into the
// plug-in module itself (not kept in the adapter's archive), because the
// module hides every symbol that comes from a static library.

#include "clap/clap_factory.h"

#if defined(_WIN32)
#define FW_CLAP_EXPORT __declspec(dllexport)
#else
#define FW_CLAP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
FW_CLAP_EXPORT extern const clap_plugin_entry clap_entry;
const clap_plugin_entry clap_entry = {
    .clap_version = CLAP_VERSION,
    .init = fw::clap::entry_init,
    .deinit = fw::clap::entry_deinit,
    .get_factory = fw::clap::entry_get_factory,
};
}
