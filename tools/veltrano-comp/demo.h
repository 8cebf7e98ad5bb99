#pragma once
// The `demo` command: a signal of its own, rendered with a few settings, so
// a newcomer can hear and read what the compressor does.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "clap_host.h"

namespace veltrano::tool {

struct DemoSetting {
    std::string tag;    // demo_out_<tag>.wav
    std::string title;  // what the report calls it
    std::vector<ParamSetting> settings;
};

const std::vector<DemoSetting>& demo_settings();

void run_demo_command(const ClapLibrary& library, const std::string& out_dir, std::ostream& out);

}  // namespace veltrano::tool
