#include "plugin/param_lookup.h"

#include <algorithm>

namespace fw {

ParamLookup::ParamLookup(const ParamSet& params) : entries_(params.param_map()) {
    by_host_id_.reserve(entries_.size());
    for (const auto& entry : entries_) by_host_id_.emplace_back(entry.param->host_id(), entry.param);
    std::ranges::sort(by_host_id_, {}, &std::pair<uint32_t, Param*>::first);
}

Param* ParamLookup::find(uint32_t host_id) const noexcept {
    const auto it = std::ranges::lower_bound(by_host_id_, host_id, {}, &std::pair<uint32_t, Param*>::first);
    return it != by_host_id_.end() && it->first == host_id ? it->second : nullptr;
}

Param* ParamLookup::find_by_id(std::string_view id) const noexcept {
    for (const auto& entry : entries_)
        if (entry.id == id) return entry.param;
    return nullptr;
}

}  // namespace fw
