// Presets in a CLAP host's browser: the preset-discovery factory lists the
// factory presets and the user folder, and preset-load sets exactly what each
// one holds, through the library's own entry point.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clap_test_host.h"
#include "preset_files.h"

namespace {

using clap_test::Instance;
using clap_test::Library;
using preset_files::FACTORY_PRESETS;

struct Listing {
    std::vector<clap_preset_discovery_filetype> filetypes;
    std::vector<std::string> extensions;
    struct Location {
        uint32_t flags, kind;
        std::string name, path;
        bool has_path;
    };
    std::vector<Location> locations;
};

// An indexer that records what the provider declares.
struct Indexer {
    Listing listing;
    clap_preset_discovery_indexer clap{
        .clap_version = CLAP_VERSION,
        .name = "veltrano test indexer",
        .vendor = nullptr,
        .url = nullptr,
        .version = nullptr,
        .indexer_data = this,
        .declare_filetype = [](const clap_preset_discovery_indexer* i, const clap_preset_discovery_filetype* f) {
            static_cast<Indexer*>(i->indexer_data)->listing.extensions.emplace_back(f->file_extension);
            return true;
        },
        .declare_location = [](const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l) {
            static_cast<Indexer*>(i->indexer_data)
                ->listing.locations.push_back({l->flags, l->kind, l->name, l->location ? l->location : "",
                                               l->location != nullptr});
            return true;
        },
        .declare_soundpack = [](const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) {
            return true;
        },
        .get_extension = [](const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; },
    };
};

struct Found {
    std::string name, key, plugin_abi, plugin_id;
    bool has_key = false;
    uint32_t flags = 0;
};

// A receiver that records every preset and error the provider reports.
struct Receiver {
    std::vector<Found> presets;
    std::vector<std::string> errors;
    static Receiver& of(const clap_preset_discovery_metadata_receiver* r) { return *static_cast<Receiver*>(r->receiver_data); }
    clap_preset_discovery_metadata_receiver clap{
        .receiver_data = this,
        .on_error = [](const clap_preset_discovery_metadata_receiver* r, int32_t, const char* message) {
            of(r).errors.emplace_back(message);
        },
        .begin_preset = [](const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key) {
            of(r).presets.push_back({name ? name : "", key ? key : "", "", "", key != nullptr, 0});
            return true;
        },
        .add_plugin_id = [](const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id) {
            of(r).presets.back().plugin_abi = id->abi;
            of(r).presets.back().plugin_id = id->id;
        },
        .set_soundpack_id = [](const clap_preset_discovery_metadata_receiver*, const char*) {},
        .set_flags = [](const clap_preset_discovery_metadata_receiver* r, uint32_t flags) {
            of(r).presets.back().flags = flags;
        },
        .add_creator = [](const clap_preset_discovery_metadata_receiver*, const char*) {},
        .set_description = [](const clap_preset_discovery_metadata_receiver*, const char*) {},
        .set_timestamps = [](const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {},
        .add_feature = [](const clap_preset_discovery_metadata_receiver*, const char*) {},
        .add_extra_info = [](const clap_preset_discovery_metadata_receiver*, const char*, const char*) {},
    };
};

// The provider, created and initialised as a host's indexer does.
class Provider {
public:
    Provider() {
        const auto* factory = static_cast<const clap_preset_discovery_factory*>(
            Library::get().entry().get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
        if (factory == nullptr || factory->count(factory) != 1) throw std::runtime_error("no preset discovery factory");
        const auto* desc = factory->get_descriptor(factory, 0);
        provider_ = factory->create(factory, &indexer_.clap, desc->id);
        if (provider_ == nullptr || !provider_->init(provider_)) throw std::runtime_error("provider did not start");
    }
    ~Provider() { provider_->destroy(provider_); }
    const Listing& listing() const { return indexer_.listing; }
    bool metadata(uint32_t kind, const char* location, Receiver& receiver) const {
        return provider_->get_metadata(provider_, kind, location, &receiver.clap);
    }

private:
    Indexer indexer_;
    const clap_preset_discovery_provider* provider_ = nullptr;
};

const clap_plugin_preset_load& preset_load(const Instance& p) {
    const auto* ext = p.extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    if (ext == nullptr) throw std::runtime_error("no preset-load extension");
    return *ext;
}

void set(const Instance& p, std::string_view id, double value) {
    clap_test::InputEvents events;
    events.value(0, clap_test::host_id_for(id), value);
    clap_test::OutputEvents out;
    p.params->flush(p.plugin, events.list(), out.list());
}

TEST(ClapPresets, DiscoveryDeclaresTheFactoryPresetsAndTheUserFolder) {
    const preset_files::UserDataHome home;
    const Provider provider;
    EXPECT_EQ(provider.listing().extensions, std::vector<std::string>{"vcpreset"});
    ASSERT_EQ(provider.listing().locations.size(), 2u);
    const auto& factory = provider.listing().locations[0];
    EXPECT_EQ(factory.kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    EXPECT_EQ(factory.flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    EXPECT_FALSE(factory.has_path);
    const auto& user = provider.listing().locations[1];
    EXPECT_EQ(user.kind, CLAP_PRESET_DISCOVERY_LOCATION_FILE);
    EXPECT_EQ(user.flags, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
    EXPECT_EQ(user.path, home.presets().string());

    Receiver receiver;
    ASSERT_TRUE(provider.metadata(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, receiver));
    ASSERT_EQ(receiver.presets.size(), FACTORY_PRESETS.size());
    for (size_t i = 0; i < FACTORY_PRESETS.size(); ++i) {
        EXPECT_EQ(receiver.presets[i].name, FACTORY_PRESETS[i].name);
        EXPECT_EQ(receiver.presets[i].key, std::to_string(i));
        EXPECT_EQ(receiver.presets[i].plugin_abi, "clap");
        EXPECT_EQ(receiver.presets[i].plugin_id, Library::get().factory().get_plugin_descriptor(&Library::get().factory(), 0)->id);
    }
}

TEST(ClapPresets, EveryListedFactoryPresetSetsExactlyItsValues) {
    const Provider provider;
    Receiver receiver;
    ASSERT_TRUE(provider.metadata(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, receiver));
    for (size_t i = 0; i < receiver.presets.size(); ++i) {
        Instance p;
        p.run();
        // A preset leaves the monitoring switches alone and the sidechain internal.
        set(p, "sc_src", 1.0);
        set(p, "sc_listen", 1.0);
        set(p, "bypass", 1.0);
        ASSERT_TRUE(preset_load(p).from_location(p.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                                 receiver.presets[i].key.c_str()));
        const std::string state = p.save();
        for (const std::string& member : preset_files::expected_members(FACTORY_PRESETS[i]))
            EXPECT_NE(state.find(member), std::string::npos) << receiver.presets[i].name << ": " << member;
        EXPECT_NE(state.find(R"("bypass":{"bool":true})"), std::string::npos);
        EXPECT_NE(state.find(R"("sc_listen":{"bool":true})"), std::string::npos);
    }
}

TEST(ClapPresets, UnknownKeysAndLocationsLoadNothing) {
    Instance p;
    const std::string before = p.save();
    for (const char* key : {"7", "-1", "", "1x", "99999999999999999999"})
        EXPECT_FALSE(preset_load(p).from_location(p.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key)) << key;
    EXPECT_FALSE(preset_load(p).from_location(p.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr));
    EXPECT_FALSE(preset_load(p).from_location(p.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, nullptr));
    EXPECT_FALSE(preset_load(p).from_location(p.plugin, 7, "/tmp", nullptr));
    EXPECT_EQ(p.save(), before);
}

TEST(ClapPresets, AUserPresetFileIsListedAndLoadedButNeverItsBypass) {
    const preset_files::UserDataHome home;
    const auto file = home.write("Hand Made.vcpreset", preset_files::kHandWritten);
    const Provider provider;
    Receiver receiver;
    ASSERT_TRUE(provider.metadata(CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), receiver));
    ASSERT_EQ(receiver.presets.size(), 1u);
    EXPECT_EQ(receiver.presets[0].name, "Hand Made");
    EXPECT_FALSE(receiver.presets[0].has_key);
    EXPECT_EQ(receiver.presets[0].flags, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);

    Instance p;
    ASSERT_TRUE(preset_load(p).from_location(p.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), nullptr));
    const std::string state = p.save();
    EXPECT_NE(state.find(R"("thresh":{"f32":-31.5})"), std::string::npos);
    EXPECT_NE(state.find(R"("style":{"string":"fet"})"), std::string::npos);
    EXPECT_NE(state.find(R"("bypass":{"bool":false})"), std::string::npos);
}

TEST(ClapPresets, BadFilesAreReportedAndChangeNothing) {
    const preset_files::UserDataHome home;
    std::vector<std::filesystem::path> files;
    for (size_t i = 0; i < std::size(preset_files::kBadFiles); ++i)
        files.push_back(home.write("bad" + std::to_string(i) + ".vcpreset", preset_files::kBadFiles[i]));
    files.push_back(home.write("huge.vcpreset", std::string(1 << 20, ' ') + std::string(preset_files::kHandWritten)));
    files.push_back(home.presets());  // a folder
    files.push_back(home.presets() / "missing.vcpreset");

    const Provider provider;
    Instance p;
    const std::string before = p.save();
    for (const auto& file : files) {
        Receiver receiver;
        EXPECT_FALSE(provider.metadata(CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), receiver)) << file;
        EXPECT_TRUE(receiver.presets.empty()) << file;
        EXPECT_EQ(receiver.errors.size(), 1u) << file;
        EXPECT_FALSE(preset_load(p).from_location(p.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), nullptr))
            << file;
    }
    EXPECT_EQ(p.save(), before);
}

}  // namespace
