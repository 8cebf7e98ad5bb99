// The LV2 state: the same document the other formats save, byte for byte,
// the same refusals, and a round trip through lilv's own state handling.

#include <lv2/atom/atom.h>

#include "clap_host.h"
#include "fresh_state_document.h"
#include "lv2_host.h"

namespace lv2_test {
namespace {

// The CLAP instance's document after the same settings, typed as a host would.
std::string clap_document(const std::vector<std::pair<const char*, const char*>>& settings) {
    veltrano::tool::ClapLibrary library(VELTRANO_PLUGIN_PATH);
    veltrano::tool::ClapPlugin plugin(library);
    for (const auto& [id, text] : settings) {
        const auto param = plugin.find_param(id);
        plugin.set_value(param->id, *plugin.text_to_value(param->id, text));
    }
    return *veltrano::tool::unwrap_state_document(plugin.save_state());
}

TEST(Lv2State, FreshInstanceSavesTheFreshDocumentAsAString) {
    Host host;
    const auto saved = host.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->type, UridMap::instance().map(LV2_ATOM__String));
    EXPECT_EQ(saved->value, std::string(test_support::kFreshStateDocument) + '\0');
    EXPECT_TRUE(saved->flags & LV2_STATE_IS_PORTABLE);
}

// Both plug-ins of the bundle: what the ports say is what the document
// says, after a run and before any, and set after deactivation.
TEST(Lv2State, DocumentEqualsTheClapDocumentForTheSameSettings) {
    const std::vector<std::pair<const char*, const char*>> settings = {
        {"style", "Opto"}, {"thresh", "-27.5"}, {"mix", "50"}, {"sc_lpf", "2000"}, {"auto_rel", "On"}};
    const std::string expected = clap_document(settings);
    auto more_settings = settings;
    more_settings.emplace_back("ratio", "8");
    const std::string expected_later = clap_document(more_settings);
    for (const char* uri : {kPluginUri, kNoSidechainUri}) {
        Host host(48000.0, true, uri);
        host.control("style") = 2.0f;
        host.control("thresh") = -27.5f;
        host.control("mix") = 0.5f;
        host.control("sc_lpf") = 2000.0f;
        host.control("auto_rel") = 1.0f;
        EXPECT_EQ(host.document(), expected) << uri << " before any run";
        host.control("mix") = 1.0f;
        host.activate();
        host.run(64);
        host.control("mix") = 0.5f;
        host.run(64);
        EXPECT_EQ(host.document(), expected) << uri << " after runs";
        lilv_instance_deactivate(host.instance());
        host.control("ratio") = 8.0f;
        EXPECT_EQ(host.document(), expected_later) << uri << " set after deactivation";
    }
}

// Ports a host leaves as they were do not undo a restore, before the first
// run or after it.
TEST(Lv2State, SaveAfterARestoreKeepsTheRestoredValues) {
    const std::string document = clap_document({{"ratio", "8"}, {"style", "Punch"}});
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        Host host;
        host.control("ratio") = 2.0f;
        if (active) host.activate();
        host.document();  // reads the ports
        ASSERT_EQ(host.restore(SavedProperty{host.save()->key, document + '\0',
                                             UridMap::instance().map(LV2_ATOM__String), LV2_STATE_IS_POD}),
                  LV2_STATE_SUCCESS);
        EXPECT_EQ(host.document(), document);
    }
}

TEST(Lv2State, RestoredDocumentIsSavedAgainByteForByte) {
    Host source;
    const std::string document = clap_document({{"style", "FET"}, {"ratio", "8"}, {"bypass", "On"}});
    ASSERT_EQ(source.restore(SavedProperty{source.save()->key, document + '\0',
                                           UridMap::instance().map(LV2_ATOM__String), LV2_STATE_IS_POD}),
              LV2_STATE_SUCCESS);
    EXPECT_EQ(source.document(), document);
}

// One state for both plug-ins: a document saved by one restores into the other.
TEST(Lv2State, StateMovesBetweenThePluginsWithAndWithoutSidechain) {
    Host full;
    full.control("style") = 3.0f;
    full.control("thresh") = -33.0f;
    const auto saved = full.save();
    ASSERT_TRUE(saved);
    Host plain(48000.0, true, kNoSidechainUri);
    plain.activate();
    ASSERT_EQ(plain.restore(saved), LV2_STATE_SUCCESS);
    EXPECT_EQ(plain.document(), full.document());
}

TEST(Lv2State, RefusedLoadsChangeNothing) {
    Host host;
    host.control("thresh") = -30.0f;
    host.activate();
    host.run(64);
    const std::string before = host.document();
    const SavedProperty good = *host.save();
    const LV2_URID string_type = UridMap::instance().map(LV2_ATOM__String);
    const LV2_URID chunk_type = UridMap::instance().map(LV2_ATOM__Chunk);

    struct Refusal {
        const char* what;
        std::optional<SavedProperty> property;
        LV2_State_Status status;
    };
    const Refusal refusals[] = {
        {"absent", std::nullopt, LV2_STATE_ERR_NO_PROPERTY},
        {"another type", SavedProperty{good.key, good.value, chunk_type, 0}, LV2_STATE_ERR_BAD_TYPE},
        {"not JSON", SavedProperty{good.key, std::string("{\"params\":") + '\0', string_type, 0},
         LV2_STATE_ERR_UNKNOWN},
        {"no fields", SavedProperty{good.key, std::string(R"({"params":{"thresh":{"f32":-5.0}}})") + '\0', string_type, 0},
         LV2_STATE_ERR_UNKNOWN},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(host.restore(r.property), r.status);
        EXPECT_EQ(host.document(), before);
    }
}

TEST(Lv2State, WithoutUridMapTheInstanceRunsAndRefusesState) {
    Host host(48000.0, /*with_map=*/false);
    host.activate();
    host.run(64);
    EXPECT_FALSE(host.save());
    EXPECT_EQ(host.restore(SavedProperty{}), LV2_STATE_ERR_NO_FEATURE);
}

// The host side as lilv does it: ports and state saved into a Turtle text,
// read back and restored into a new instance.
TEST(Lv2State, RoundTripThroughLilvState) {
    const World& world = World::get();
    UridMap& urids = UridMap::instance();
    const LV2_Feature* features[] = {&urids.map_feature, &urids.unmap_feature, nullptr};

    Host source;
    source.control("style") = 3.0f;
    source.control("all_btn") = 1.0f;
    source.control("thresh") = -33.0f;
    source.control("rel") = 345.0f;
    source.activate();
    source.run(1024);
    const std::string document = source.document();

    struct Ports {
        Host* host;
    } source_ports{&source};
    const auto get_value = [](const char* symbol, void* user, uint32_t* size, uint32_t* type) -> const void* {
        Host& host = *static_cast<Ports*>(user)->host;
        *size = sizeof(float);
        *type = UridMap::instance().map(LV2_ATOM__Float);
        return &host.control(symbol);
    };
    LilvState* saved = lilv_state_new_from_instance(world.plugin(), source.instance(), &urids.map_feature_data,
                                                    nullptr, nullptr, nullptr, nullptr, get_value, &source_ports,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    ASSERT_NE(saved, nullptr);
    char* turtle = lilv_state_to_string(world.lilv(), &urids.map_feature_data, &urids.unmap_feature_data, saved,
                                        "urn:veltrano:test-state", nullptr);
    lilv_state_free(saved);
    LilvState* loaded = lilv_state_new_from_string(world.lilv(), &urids.map_feature_data, turtle);
    lilv_free(turtle);
    ASSERT_NE(loaded, nullptr);

    Host target;
    Ports target_ports{&target};
    const auto set_value = [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t) {
        if (size == sizeof(float)) static_cast<Ports*>(user)->host->control(symbol) = *static_cast<const float*>(value);
    };
    target.activate();
    lilv_state_restore(loaded, target.instance(), set_value, &target_ports, 0, features);
    lilv_state_free(loaded);
    target.run(1024);
    EXPECT_EQ(target.control("thresh"), -33.0f);
    EXPECT_EQ(target.document(), document);

    // And both instances now sound the same.
    const auto in = test_signal(48000, 0.1);
    const auto a = source.process(in, 128);
    const auto b = target.process(in, 128);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace lv2_test
