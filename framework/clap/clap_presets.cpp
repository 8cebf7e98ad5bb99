#include "clap/clap_presets.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "plugin/guarded.h"
#include "state/preset_store.h"

namespace fw::clap {
namespace {

// A factory preset's load key is its index in decimal.
std::string load_key_of(size_t index) { return std::to_string(index); }

std::optional<size_t> index_of_key(const char* key) {
    if (key == nullptr) return std::nullopt;
    const std::string_view text(key);
    size_t index = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return index;
}

// The texts the provider hands out, alive as long as the library.
struct ProviderTexts {
    std::string id, name, vendor, filetype_name, extension, plugin_id;
    clap_preset_discovery_provider_descriptor descriptor{};

    ProviderTexts() {
        const PluginInfo& info = plugin_info();
        id = std::string(info.clap_id) + ".presets";
        name = std::string(info.name) + " presets";
        vendor = info.vendor;
        filetype_name = std::string(info.name) + " preset";
        extension = info.preset_extension;
        plugin_id = info.clap_id;
        descriptor = {CLAP_VERSION, id.c_str(), name.c_str(), vendor.c_str()};
    }
};

const ProviderTexts& texts() {
    static const ProviderTexts instance;
    return instance;
}

// One provider per indexer; its own parameter set checks user files. The
// folder is looked up again for each, as the environment may have changed.
struct Provider {
    clap_preset_discovery_provider clap{};
    const clap_preset_discovery_indexer* indexer = nullptr;
    std::unique_ptr<Plugin> plugin = create_plugin();
    std::string folder = utf8_of(user_preset_folder(plugin_info().vendor, plugin_info().name));
};

Provider& provider_of(const clap_preset_discovery_provider* p) { return *static_cast<Provider*>(p->provider_data); }

bool declare(const Provider& provider) {
    const clap_preset_discovery_indexer& indexer = *provider.indexer;
    const ProviderTexts& t = texts();
    const clap_preset_discovery_filetype filetype{t.filetype_name.c_str(), nullptr, t.extension.c_str()};
    const clap_preset_discovery_location factory{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory presets",
                                                 CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    const clap_preset_discovery_location user{CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, "User presets",
                                              CLAP_PRESET_DISCOVERY_LOCATION_FILE, provider.folder.c_str()};
    if (indexer.declare_filetype == nullptr || indexer.declare_location == nullptr) return false;
    indexer.declare_filetype(&indexer, &filetype);
    indexer.declare_location(&indexer, &factory);
    // Declared even before the first save creates it, so a host watches it from the start.
    if (!provider.folder.empty()) indexer.declare_location(&indexer, &user);
    return true;
}

// Metadata of one preset after its begin_preset.
void describe(const clap_preset_discovery_metadata_receiver& receiver, uint32_t flags) {
    const clap_universal_plugin_id id{"clap", texts().plugin_id.c_str()};
    if (receiver.add_plugin_id != nullptr) receiver.add_plugin_id(&receiver, &id);
    if (receiver.set_flags != nullptr) receiver.set_flags(&receiver, flags);
}

bool factory_metadata(const clap_preset_discovery_metadata_receiver& receiver) {
    const auto presets = plugin_info().factory_presets;
    for (size_t i = 0; i < presets.size(); ++i) {
        const std::string name(presets[i].name);
        if (!receiver.begin_preset(&receiver, name.c_str(), load_key_of(i).c_str())) break;
        describe(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    }
    return true;
}

bool file_metadata(Provider& provider, const char* location, const clap_preset_discovery_metadata_receiver& receiver) {
    const UserPreset preset = read_user_preset(path_from_utf8(location), provider.plugin->params());
    if (!preset.readable()) {
        if (receiver.on_error != nullptr) receiver.on_error(&receiver, 0, (preset.name + ": " + preset.error).c_str());
        return false;
    }
    // A file holding one preset: its name, and no key.
    if (receiver.begin_preset(&receiver, preset.name.c_str(), nullptr))
        describe(receiver, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
    return true;
}

constexpr clap_preset_discovery_provider kProviderCallbacks = {
    .desc = nullptr,
    .provider_data = nullptr,
    .init = [](const clap_preset_discovery_provider* p) noexcept {
        return guarded([&] { return declare(provider_of(p)); }, false);
    },
    .destroy = [](const clap_preset_discovery_provider* p) noexcept { delete &provider_of(p); },
    .get_metadata = [](const clap_preset_discovery_provider* p, uint32_t kind, const char* location,
                       const clap_preset_discovery_metadata_receiver* receiver) noexcept {
        if (receiver == nullptr || receiver->begin_preset == nullptr) return false;
        return guarded(
            [&] {
                if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) return factory_metadata(*receiver);
                if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location != nullptr)
                    return file_metadata(provider_of(p), location, *receiver);
                return false;
            },
            false);
    },
    .get_extension = [](const clap_preset_discovery_provider*, const char*) noexcept -> const void* {
        return nullptr;
    },
};

const clap_preset_discovery_provider* create_provider(const clap_preset_discovery_indexer* indexer,
                                                      const char* provider_id) {
    if (indexer == nullptr || provider_id == nullptr || texts().id != provider_id) return nullptr;
    auto provider = std::make_unique<Provider>();
    provider->clap = kProviderCallbacks;
    provider->clap.desc = &texts().descriptor;
    provider->clap.provider_data = provider.get();
    provider->indexer = indexer;
    return &provider.release()->clap;
}

constexpr clap_preset_discovery_factory kFactory = {
    .count = [](const clap_preset_discovery_factory*) noexcept { return uint32_t{1}; },
    .get_descriptor = [](const clap_preset_discovery_factory*, uint32_t index) noexcept
        -> const clap_preset_discovery_provider_descriptor* {
        return guarded([&] { return index == 0 ? &texts().descriptor : nullptr; }, nullptr);
    },
    .create = [](const clap_preset_discovery_factory*, const clap_preset_discovery_indexer* indexer,
                 const char* provider_id) noexcept -> const clap_preset_discovery_provider* {
        return guarded([&] { return create_provider(indexer, provider_id); }, nullptr);
    },
};

}  // namespace

const clap_preset_discovery_factory* preset_discovery_factory() noexcept { return &kFactory; }

bool load_preset_location(PluginInstance& instance, uint32_t location_kind, const char* location,
                          const char* load_key, std::string& error) {
    if (location_kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
        const auto index = index_of_key(load_key);
        if (index && instance.load_factory_preset(*index)) return true;
        error = "no factory preset has this key";
        return false;
    }
    if (location_kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location != nullptr)
        return instance.load_preset_file(path_from_utf8(location), error);
    error = "not a preset location";
    return false;
}

}  // namespace fw::clap
