#pragma once
// The `info` command: what a host learns about the plug-in.

#include <iosfwd>

#include "clap_host.h"

namespace veltrano::tool {

void run_info_command(const ClapLibrary& library, std::ostream& out);

}  // namespace veltrano::tool
