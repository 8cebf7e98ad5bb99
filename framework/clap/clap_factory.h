#pragma once
// What the library's `clap_entry` table points to.

#include "clap/clap_abi.h"

namespace fw::clap {

bool entry_init(const char* plugin_path) noexcept;
void entry_deinit() noexcept;
const void* entry_get_factory(const char* factory_id) noexcept;

}  // namespace fw::clap
