// The factory presets as LV2 hosts find them in the bundle: lilv lists every
// one for both plug-ins, and restoring one through lilv's own preset handling
// sets exactly the table's values and leaves bypass and audition alone.

#include <lv2/presets/presets.h>

#include <algorithm>
#include <set>

#include "lv2_host.h"
#include "preset_files.h"

namespace lv2_test {
namespace {

using preset_files::FACTORY_PRESETS;

// Gives an empty string for a preset without a label. The test loads the preset's resource before
// calling this, so that its description is in the world.
std::string label_of(const LilvNode* preset) {
    LilvWorld* world = World::get().lilv();
    LilvNode* label_uri = lilv_new_uri(world, LILV_NS_RDFS "label");
    LilvNode* label = lilv_world_get(world, preset, label_uri, nullptr);
    std::string text = label ? lilv_node_as_string(label) : "";
    lilv_node_free(label);
    lilv_node_free(label_uri);
    return text;
}


TEST(Lv2Presets, EveryFactoryPresetIsListedAndSetsExactlyItsValues) {
    LilvWorld* world = World::get().lilv();
    UridMap& urids = UridMap::instance();
    LilvNode* preset_class = lilv_new_uri(world, LV2_PRESETS__Preset);
    for (const char* uri : {kPluginUri, kNoSidechainUri}) {
        LilvNodes* presets = lilv_plugin_get_related(World::get().plugin(uri), preset_class);
        ASSERT_NE(presets, nullptr);
        // A set, so two presets with the same name count once and the size check after the loop
        // falls short of the table.
        std::set<std::string> names;
        LILV_FOREACH (nodes, it, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, it);
            lilv_world_load_resource(world, preset);
            const std::string name = label_of(preset);
            names.insert(name);
            const auto row = std::ranges::find(FACTORY_PRESETS, name, [](const auto& p) { return std::string(p.name); });
            ASSERT_NE(row, FACTORY_PRESETS.end()) << name;

            // A new host for each preset, so no value from the one before can make a check pass.
            Host host(48000.0, true, uri);
            host.control("sc_src") = 1.0f;
            // Audition and bypass are moved away from their default of 0. A preset that wrote the
            // default to either would show up as false in the saved document.
            host.control("sc_listen") = 1.0f;
            host.control("bypass") = 1.0f;
            LilvState* state = lilv_state_new_from_world(world, &urids.map_feature_data, preset);
            ASSERT_NE(state, nullptr) << name;
            // lilv calls this for each port value in the preset, and it lands in the host's
            // control cell; a value that is not the size of a float is ignored.
            const auto set_value = [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t) {
                if (size == sizeof(float)) static_cast<Host*>(user)->control(symbol) = *static_cast<const float*>(value);
            };
            lilv_state_restore(state, host.instance(), set_value, &host, 0, nullptr);
            lilv_state_free(state);
            host.activate();
            // The plug-in reads its control cells during a run, so the restored values have to
            // pass through one before the document is saved and searched.
            host.run(64);
            const std::string document = host.document();
            for (const std::string& member : preset_files::expected_members(*row))
                EXPECT_NE(document.find(member), std::string::npos) << uri << " " << name << ": " << member;
            EXPECT_NE(document.find(R"("bypass":{"bool":true})"), std::string::npos) << name;
            EXPECT_NE(document.find(R"("sc_listen":{"bool":true})"), std::string::npos) << name;
        }
        lilv_nodes_free(presets);
        EXPECT_EQ(names.size(), FACTORY_PRESETS.size()) << uri;
    }
    lilv_node_free(preset_class);
}

}  // namespace
}  // namespace lv2_test
