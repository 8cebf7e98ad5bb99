// The plug-in factory, which offers the one plug-in the library holds, and
// the functions behind the library's entry point.

#include <cstring>
#include <string>
#include <vector>

#include "clap/clap_factory.h"

#include "clap/clap_adapter.h"
#include "clap/clap_presets.h"
#include "plugin/guarded.h"

namespace fw::clap {
namespace {

// The descriptor's texts as zero-terminated strings that live as long as the library.
class Descriptor {
public:
    Descriptor() {
        const PluginInfo& info = plugin_info();
        id_ = info.clap_id;
        name_ = info.name;
        vendor_ = info.vendor;
        url_ = info.url;
        version_ = info.version;
        description_ = info.description;
        features_.assign(info.clap_features.begin(), info.clap_features.end());
        for (const std::string& feature : features_) feature_ptrs_.push_back(feature.c_str());
        feature_ptrs_.push_back(nullptr);
        descriptor_ = {
            .clap_version = CLAP_VERSION,
            .id = id_.c_str(),
            .name = name_.c_str(),
            .vendor = vendor_.c_str(),
            // One web address serves as home page, manual and support.
            .url = url_.c_str(),
            .manual_url = url_.c_str(),
            .support_url = url_.c_str(),
            .version = version_.c_str(),
            .description = description_.c_str(),
            .features = feature_ptrs_.data(),
        };
    }
    const clap_plugin_descriptor* get() const { return &descriptor_; }

private:
    std::string id_, name_, vendor_, url_, version_, description_;
    std::vector<std::string> features_;
    std::vector<const char*> feature_ptrs_;
    clap_plugin_descriptor descriptor_{};
};

const Descriptor& descriptor() {
    static const Descriptor instance;
    return instance;
}

const clap_plugin* create(const clap_host* host, const char* plugin_id) noexcept {
    if (host == nullptr || plugin_id == nullptr || !clap_version_is_compatible(host->clap_version)) return nullptr;
    return guarded(
        [&]() -> const clap_plugin* {
            const clap_plugin_descriptor* desc = descriptor().get();
            if (std::strcmp(plugin_id, desc->id) != 0) return nullptr;
            return (new ClapAdapter(host, desc))->clap();
        },
        nullptr);
}

constexpr clap_plugin_factory kFactory = {
    .get_plugin_count = [](const clap_plugin_factory*) noexcept { return uint32_t{1}; },
    .get_plugin_descriptor = [](const clap_plugin_factory*, uint32_t index) noexcept
        -> const clap_plugin_descriptor* {
        if (index != 0) return nullptr;
        return guarded([] { return descriptor().get(); }, nullptr);
    },
    .create_plugin = [](const clap_plugin_factory*, const clap_host* host, const char* plugin_id) noexcept {
        return create(host, plugin_id);
    },
};

}  // namespace

bool entry_init(const char*) noexcept {
    // Built here, on the host's main thread, rather than on first use.
    return guarded(
        [] {
            descriptor();
            return true;
        },
        false);
}

void entry_deinit() noexcept {}

const void* entry_get_factory(const char* factory_id) noexcept {
    if (factory_id == nullptr) return nullptr;
    if (std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kFactory;
    if (std::strcmp(factory_id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(factory_id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return preset_discovery_factory();
    return nullptr;
}

}  // namespace fw::clap
