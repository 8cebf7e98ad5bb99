#include "clap/clap_remote_controls.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace fw::clap {
namespace {

struct PageLayout {
    std::string_view name;
    std::array<std::string_view, CLAP_REMOTE_CONTROLS_COUNT> param_ids;
};

constexpr std::string_view kSection = "Controls";

// Controller banks by parameter id; ids the plug-in does not have leave
// their slot empty, and a page left with no parameter is not offered.
constexpr PageLayout kPages[] = {
    {"Dynamics", {"thresh", "ratio", "knee", "range", "atk", "hold", "rel", "makeup"}},
    {"Character", {"style", "mix", "sc_hpf", "sc_lpf", "stereo_mode", "split", "auto_makeup", "bypass"}},
};

template <size_t N>
void copy_name(std::string_view name, char (&out)[N]) {
    const size_t length = std::min(name.size(), N - 1);
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
}

}  // namespace

RemoteControlPages::RemoteControlPages(const ParamTable& params) {
    for (const PageLayout& layout : kPages) {
        clap_remote_controls_page page{};
        copy_name(kSection, page.section_name);
        copy_name(layout.name, page.page_name);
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
