#include "clap/clap_remote_controls.h"
#include "params/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace fw::clap {
namespace {

constexpr std::string_view kSection = "Controls";
static_assert(std::tuple_size_v<decltype(ControlPage::param_ids)> == CLAP_REMOTE_CONTROLS_COUNT);

}  // namespace

// Ids the plug-in does not have leave their slot empty, and a page left with
// no parameter is not offered.
RemoteControlPages::RemoteControlPages(std::span<const ControlPage> layouts, const ParamLookup& params) {
    for (const ControlPage& layout : layouts) {
        clap_remote_controls_page page{};
        copy_utf8(kSection, page.section_name);
        copy_utf8(layout.name, page.page_name);
        page.page_id = static_cast<clap_id>(pages_.size());
        page.is_for_preset = false;
        bool any = false;
        for (size_t slot = 0; slot < CLAP_REMOTE_CONTROLS_COUNT; ++slot) {
            const Param* param = params.find_by_id(layout.param_ids[slot]);
            page.param_ids[slot] = param != nullptr ? param->host_id() : CLAP_INVALID_ID;
            any = any || param != nullptr;
        }
        if (any) pages_.push_back(page);
    }
}

bool RemoteControlPages::get(uint32_t index, clap_remote_controls_page& page) const {
    if (index >= pages_.size()) return false;
    page = pages_[index];
    return true;
}

}  // namespace fw::clap
