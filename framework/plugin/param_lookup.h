#pragma once
// The lookups every format adapter needs over a plug-in's parameters: by
// position (the host's list order), by host id and by string id. Built once;
// the lookups allocate nothing and may run on any thread.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/plugin.h"

namespace fw {

class ParamLookup {
public:
    explicit ParamLookup(const ParamSet& params);

    uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }
    const ParamEntry& entry(uint32_t index) const { return entries_[index]; }
    // nullptr for an id the plug-in never declared.
    Param* find(uint32_t host_id) const noexcept;
    Param* find_by_id(std::string_view id) const noexcept;

private:
    std::span<const ParamEntry> entries_;
    std::vector<std::pair<uint32_t, Param*>> by_host_id_;  // sorted by host id
};

}  // namespace fw
