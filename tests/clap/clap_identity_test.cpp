// The plug-in as a CLAP host first meets it: entry, factory, descriptor and
// the extensions it offers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clap_test_host.h"

namespace {

using clap_test::host_id_for;
using clap_test::Instance;
using clap_test::Library;

TEST(ClapIdentity, FactoryOffersOneDescriptorWithTheProductIdentity) {
    const auto& factory = Library::get().factory();
    ASSERT_EQ(factory.get_plugin_count(&factory), 1u);
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
    const clap_plugin_descriptor* d = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(d->clap_version));
    EXPECT_STREQ(d->id, "com.veltrano.comp");
    EXPECT_STREQ(d->name, "Veltrano Comp");
    EXPECT_STREQ(d->vendor, "Veltrano");
    EXPECT_STREQ(d->version, "1.2.0");
    EXPECT_STREQ(d->description,
                 "Zero-latency, low-CPU compressor with Clean/Punch/Opto/FET circuits, M/S routing, and live GR history");
    EXPECT_STREQ(d->url, "https://veltrano.com");
    EXPECT_STREQ(d->manual_url, d->url);
    EXPECT_STREQ(d->support_url, d->url);
    std::vector<std::string> features;
    for (const char* const* f = d->features; *f != nullptr; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "compressor", "stereo"}));
}

TEST(ClapIdentity, FactoryRefusesUnknownIdsAndFactories) {
    const auto& library = Library::get();
    EXPECT_EQ(library.entry().get_factory("clap.plugin-invalidation-factory/1"), nullptr);
    EXPECT_EQ(library.entry().get_factory(nullptr), nullptr);
    const auto& factory = library.factory();
    const clap_host host{CLAP_VERSION, nullptr, "h", nullptr, nullptr, "1", nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(factory.create_plugin(&factory, &host, "com.example.other"), nullptr);
    EXPECT_EQ(factory.create_plugin(&factory, nullptr, "com.veltrano.comp"), nullptr);
}

TEST(ClapIdentity, OffersItsExtensionsAndNoNotePorts) {
    Instance p;
    for (const char* id : {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_PARAMS, CLAP_EXT_STATE,
                           CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_RENDER, CLAP_EXT_REMOTE_CONTROLS,
                           CLAP_EXT_REMOTE_CONTROLS_COMPAT, CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT})
        EXPECT_NE(p.plugin->get_extension(p.plugin, id), nullptr) << id;
    EXPECT_EQ(p.plugin->get_extension(p.plugin, "clap.note-ports"), nullptr);
    EXPECT_EQ(p.plugin->get_extension(p.plugin, "clap.no-such-extension"), nullptr);
}

TEST(ClapIdentity, ReportsNoLatencyNoTailAndAcceptsBothRenderModes) {
    Instance p;
    p.run();
    EXPECT_EQ(p.extension<clap_plugin_latency>(CLAP_EXT_LATENCY)->get(p.plugin), 0u);
    EXPECT_EQ(p.extension<clap_plugin_tail>(CLAP_EXT_TAIL)->get(p.plugin), 0u);
    const auto* render = p.extension<clap_plugin_render>(CLAP_EXT_RENDER);
    EXPECT_FALSE(render->has_hard_realtime_requirement(p.plugin));
    EXPECT_TRUE(render->set(p.plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE(render->set(p.plugin, CLAP_RENDER_REALTIME));
}

TEST(ClapIdentity, RemoteControlPagesBankTheMainControls) {
    Instance p;
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"Dynamics", {"thresh", "ratio", "knee", "range", "atk", "hold", "rel", "makeup"}},
        {"Character", {"style", "mix", "sc_hpf", "sc_lpf", "stereo_mode", "split", "auto_makeup", "bypass"}},
    };
    // Hosts that still ask under the draft id get the same pages.
    for (const char* id : {CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_REMOTE_CONTROLS_COMPAT}) {
        const auto* rc = p.extension<clap_plugin_remote_controls>(id);
        ASSERT_EQ(rc->count(p.plugin), expected.size());
        for (uint32_t i = 0; i < expected.size(); ++i) {
            clap_remote_controls_page page{};
            ASSERT_TRUE(rc->get(p.plugin, i, &page));
            EXPECT_EQ(page.page_name, expected[i].first);
            EXPECT_EQ(page.page_id, i);
            EXPECT_FALSE(page.is_for_preset);
            for (uint32_t slot = 0; slot < CLAP_REMOTE_CONTROLS_COUNT; ++slot)
                EXPECT_EQ(page.param_ids[slot], host_id_for(expected[i].second[slot])) << expected[i].second[slot];
        }
        clap_remote_controls_page page{};
        EXPECT_FALSE(rc->get(p.plugin, uint32_t(expected.size()), &page));
    }
}

}  // namespace
