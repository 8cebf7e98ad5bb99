#include "param_names.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace veltrano::tool {
namespace {
constexpr int kChoiceProbes = 64;
constexpr size_t kMaxChoices = 8;
}  // namespace

std::map<clap_id, std::string> param_string_ids(const ClapPlugin& plugin) {
    std::map<clap_id, std::string> ids;
    const auto document = unwrap_state_document(plugin.save_state());
    if (!document) return ids;
    const auto json = nlohmann::json::parse(*document, nullptr, false);
    if (!json.is_object() || !json.contains("params") || !json["params"].is_object()) return ids;
    for (const auto& [key, value] : json["params"].items()) ids.emplace(host_id_of(key), key);
    return ids;
}

std::vector<std::string> param_choices(const ClapPlugin& plugin, const ParamInfo& param) {
    std::vector<std::string> texts;
    for (int i = 0; i <= kChoiceProbes; ++i) {
        const double value = param.min + (param.max - param.min) * i / kChoiceProbes;
        std::string text = plugin.value_text(param.id, value);
        if (std::find(texts.begin(), texts.end(), text) != texts.end()) continue;
        if (texts.size() == kMaxChoices) return {};
        texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace veltrano::tool
