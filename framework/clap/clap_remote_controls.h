#pragma once
// Remote-control pages: the main controls in banks of eight for hardware
// controllers, built once from the parameters the plug-in has.

#include <span>
#include <vector>

#include "clap/clap_abi.h"
#include "clap/clap_params.h"
#include "plugin/plugin.h"

namespace fw::clap {

class RemoteControlPages {
public:
    RemoteControlPages(std::span<const ControlPage> layouts, const ParamLookup& params);

    uint32_t count() const { return static_cast<uint32_t>(pages_.size()); }
    bool get(uint32_t index, clap_remote_controls_page& page) const;

private:
    std::vector<clap_remote_controls_page> pages_;
};

}  // namespace fw::clap
