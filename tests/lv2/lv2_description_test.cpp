// The bundle as LV2 hosts read it: every port with its properties, found
// through lilv and through Debian's own lv2ls and lv2info.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <lv2/resize-port/resize-port.h>
#include <lv2/ui/ui.h>

#include "history.h"
#include "lv2_host.h"
#include "tool_fixture.h"

namespace lv2_test {
namespace {

bool has_property(const LilvPort* port, const char* uri) {
    const World& w = World::get();
    LilvNode* node = lilv_new_uri(w.lilv(), uri);
    const bool has = lilv_port_has_property(w.plugin(), port, node);
    lilv_node_free(node);
    return has;
}

bool is_a(const LilvPort* port, const char* uri) {
    const World& w = World::get();
    LilvNode* node = lilv_new_uri(w.lilv(), uri);
    const bool is = lilv_port_is_a(w.plugin(), port, node);
    lilv_node_free(node);
    return is;
}

std::string port_name(const LilvPort* port) {
    LilvNode* name = lilv_port_get_name(World::get().plugin(), port);
    std::string text = lilv_node_as_string(name);
    lilv_node_free(name);
    return text;
}

constexpr const char* kLv2 = "http://lv2plug.in/ns/lv2core#";
std::string lv2(const char* term) { return std::string(kLv2) + term; }

std::string run_tool(const std::string& command) {
    std::string out;
    FILE* pipe = popen((VELTRANO_LV2_TOOL_ENV " LV2_PATH=" VELTRANO_LV2_DIR " " + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
    return out;
}

TEST(Lv2Description, AudioPortsAreStereoInOutAndAnOptionalSidechain) {
    struct AudioPort {
        const char* symbol;
        const char* name;
        bool input;
        bool sidechain;
    };
    const AudioPort ports[] = {
        {"in_l", "Input L", true, false},           {"in_r", "Input R", true, false},
        {"out_l", "Output L", false, false},        {"out_r", "Output R", false, false},
        {"sc_l", "Sidechain Input L", true, true},  {"sc_r", "Sidechain Input R", true, true},
    };
    for (const AudioPort& expected : ports) {
        SCOPED_TRACE(expected.symbol);
        const LilvPort* port = World::get().port(expected.symbol);
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(is_a(port, LILV_URI_AUDIO_PORT));
        EXPECT_TRUE(is_a(port, expected.input ? LILV_URI_INPUT_PORT : LILV_URI_OUTPUT_PORT));
        EXPECT_EQ(port_name(port), expected.name);
        EXPECT_EQ(has_property(port, lv2("isSideChain").c_str()), expected.sidechain);
        EXPECT_EQ(has_property(port, lv2("connectionOptional").c_str()), expected.sidechain);
    }
}

TEST(Lv2Description, LatencyIsAnOutputReportingZero) {
    const World& w = World::get();
    LilvNode* output = lilv_new_uri(w.lilv(), LILV_URI_OUTPUT_PORT);
    LilvNode* latency = lilv_new_uri(w.lilv(), lv2("latency").c_str());
    const LilvPort* port = lilv_plugin_get_port_by_designation(w.plugin(), output, latency);
    lilv_node_free(latency);
    lilv_node_free(output);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(is_a(port, LILV_URI_CONTROL_PORT));
    EXPECT_EQ(port, w.port("latency"));

    Host host;
    host.control("latency") = 99.0f;
    host.activate();
    host.run(64);
    EXPECT_EQ(host.control("latency"), 0.0f);
}

// One control input per parameter, in plain units, in the parameters' order.
struct ControlCase {
    const char* symbol;
    const char* name;
    float min, max, def;
    enum Kind { Float, Toggle, Enum } kind;
    std::vector<const char*> labels;  // enums
};

const ControlCase kControls[] = {
    {"style", "Style", 0, 3, 0, ControlCase::Enum, {"Clean", "Punch", "Opto", "FET"}},
    {"stereo_mode", "Stereo Mode", 0, 3, 0, ControlCase::Enum, {"Stereo", "Dual Mono", "Mid Only", "Side Only"}},
    {"sc_src", "Sidechain Source", 0, 1, 0, ControlCase::Enum, {"Internal", "External"}},
    {"split", "Split Mode", 0, 2, 0, ControlCase::Enum, {"Full", "Transient", "Sustain"}},
    {"loud_match", "Loudness Match", 0, 1, 0, ControlCase::Toggle, {}},
    {"sc_listen", "SC Audition", 0, 1, 0, ControlCase::Toggle, {}},
    {"thresh", "Threshold", -48, 0, -18, ControlCase::Float, {}},
    {"ratio", "Ratio", 1, 20, 4, ControlCase::Float, {}},
    {"knee", "Knee", 0, 18, 6, ControlCase::Float, {}},
    {"range", "Range", 0, 36, 36, ControlCase::Float, {}},
    {"atk", "Attack", 0.1f, 100, 10, ControlCase::Float, {}},
    {"hold", "Hold", 0, 250, 0, ControlCase::Float, {}},
    {"rel", "Release", 10, 1000, 120, ControlCase::Float, {}},
    {"auto_rel", "Auto Release", 0, 1, 0, ControlCase::Toggle, {}},
    {"makeup", "Makeup", -12, 24, 0, ControlCase::Float, {}},
    {"auto_makeup", "Auto Makeup", 0, 1, 0, ControlCase::Toggle, {}},
    {"mix", "Mix", 0, 1, 1, ControlCase::Float, {}},
    {"sc_hpf", "SC HPF", 20, 300, 20, ControlCase::Float, {}},
    {"sc_lpf", "SC LPF", 2000, 20000, 20000, ControlCase::Float, {}},
    {"all_btn", "FET All-Buttons", 0, 1, 0, ControlCase::Toggle, {}},
    {"bypass", "Bypass", 0, 1, 0, ControlCase::Toggle, {}},
    {"hq", "HQ", 0, 1, 0, ControlCase::Toggle, {}},
};

TEST(Lv2Description, OneControlPortPerParameterInPlainUnits) {
    const World& w = World::get();
    const uint32_t first = Host().index("style");
    ASSERT_EQ(lilv_plugin_get_num_ports(w.plugin()), first + std::size(kControls) + 1) << "and the display port";
    for (uint32_t i = 0; i < std::size(kControls); ++i) {
        const ControlCase& expected = kControls[i];
        SCOPED_TRACE(expected.symbol);
        const LilvPort* port = w.port(expected.symbol);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(lilv_port_get_index(w.plugin(), port), first + i);
        EXPECT_TRUE(is_a(port, LILV_URI_CONTROL_PORT) && is_a(port, LILV_URI_INPUT_PORT));
        EXPECT_EQ(port_name(port), expected.name);
        LilvNode *def, *min, *max;
        lilv_port_get_range(w.plugin(), port, &def, &min, &max);
        EXPECT_FLOAT_EQ(lilv_node_as_float(def), expected.def);
        EXPECT_FLOAT_EQ(lilv_node_as_float(min), expected.min);
        EXPECT_FLOAT_EQ(lilv_node_as_float(max), expected.max);
        lilv_node_free(def), lilv_node_free(min), lilv_node_free(max);
        EXPECT_EQ(has_property(port, lv2("toggled").c_str()), expected.kind == ControlCase::Toggle);
        EXPECT_EQ(has_property(port, lv2("enumeration").c_str()), expected.kind == ControlCase::Enum);
        EXPECT_EQ(has_property(port, lv2("integer").c_str()), expected.kind == ControlCase::Enum);

        LilvScalePoints* points = lilv_port_get_scale_points(w.plugin(), port);
        std::vector<std::string> labels(expected.labels.size());
        size_t count = 0;
        LILV_FOREACH (scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            const auto value = static_cast<size_t>(lilv_node_as_float(lilv_scale_point_get_value(point)));
            if (value < labels.size()) labels[value] = lilv_node_as_string(lilv_scale_point_get_label(point));
            ++count;
        }
        lilv_scale_points_free(points);
        EXPECT_EQ(count, expected.labels.size());
        for (size_t v = 0; v < expected.labels.size(); ++v) EXPECT_EQ(labels[v], expected.labels[v]);
    }
}

TEST(Lv2Description, UnitsNameTheValuesUnits) {
    const World& w = World::get();
    LilvNode* unit_pred = lilv_new_uri(w.lilv(), "http://lv2plug.in/ns/extensions/units#unit");
    const auto unit_of = [&](const char* symbol) {
        LilvNodes* units = lilv_port_get_value(w.plugin(), w.port(symbol), unit_pred);
        std::string text = units ? lilv_node_as_string(lilv_nodes_get_first(units)) : "";
        lilv_nodes_free(units);
        return text;
    };
    const std::string units = "http://lv2plug.in/ns/extensions/units#";
    EXPECT_EQ(unit_of("thresh"), units + "db");
    EXPECT_EQ(unit_of("atk"), units + "ms");
    EXPECT_EQ(unit_of("sc_lpf"), units + "hz");
    EXPECT_EQ(unit_of("mix"), units + "coef");
    EXPECT_EQ(unit_of("style"), "");
    lilv_node_free(unit_pred);
}

TEST(Lv2Description, DebianToolsListThePluginAndEveryPort) {
    EXPECT_NE(run_tool("lv2ls").find(kPluginUri), std::string::npos);
    const std::string info = run_tool(std::string("lv2info ") + kPluginUri);
    EXPECT_NE(info.find("Name:              Veltrano Comp"), std::string::npos) << info;
    EXPECT_NE(info.find("Has latency:       yes"), std::string::npos);
    EXPECT_NE(info.find("http://lv2plug.in/ns/extensions/ui#X11UI"), std::string::npos);
    EXPECT_NE(info.find("http://lv2plug.in/ns/ext/state#interface"), std::string::npos);
    for (const char* symbol : {"in_l", "in_r", "out_l", "out_r", "sc_l", "sc_r", "latency", "display"})
        EXPECT_NE(info.find(std::string("Symbol:      ") + symbol + "\n"), std::string::npos) << symbol;
    for (const ControlCase& c : kControls)
        EXPECT_NE(info.find(std::string("Symbol:      ") + c.symbol + "\n"), std::string::npos) << c.symbol;
    EXPECT_EQ(info.find("error"), std::string::npos) << info;
}

// A port's default, minimum and maximum as written; empty where it has none.
std::vector<std::string> range_of(const LilvPlugin* plugin, const LilvPort* port) {
    LilvNode* nodes[3];
    lilv_port_get_range(plugin, port, &nodes[0], &nodes[1], &nodes[2]);
    std::vector<std::string> texts;
    for (LilvNode* node : nodes) {
        texts.push_back(node != nullptr ? lilv_node_as_string(node) : "");
        lilv_node_free(node);
    }
    return texts;
}

// The plug-in without a sidechain: the same ports less the sidechain's, in
// the same order, under its own name, with the same editor.
TEST(Lv2Description, NoSidechainPluginHasEveryPortButTheSidechain) {
    const World& w = World::get();
    const LilvPlugin* full = w.plugin(kPluginUri);
    const LilvPlugin* plain = w.plugin(kNoSidechainUri);
    ASSERT_EQ(lilv_plugin_get_num_ports(plain), lilv_plugin_get_num_ports(full) - 2);
    uint32_t index = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(full); ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(full, i);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(full, port));
        if (symbol.starts_with("sc_") && is_a(port, LILV_URI_AUDIO_PORT)) continue;
        SCOPED_TRACE(symbol);
        const LilvPort* same = w.port(symbol, kNoSidechainUri);
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(lilv_port_get_index(plain, same), index++);
        EXPECT_EQ(range_of(plain, same), range_of(full, port));
    }
    LilvNode* name = lilv_plugin_get_name(plain);
    EXPECT_STREQ(lilv_node_as_string(name), "Veltrano Comp (No Sidechain)");
    lilv_node_free(name);

    LilvUIs* uis = lilv_plugin_get_uis(plain);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    EXPECT_EQ(std::string(lilv_node_as_uri(lilv_ui_get_uri(lilv_uis_get(uis, lilv_uis_begin(uis))))),
              std::string(kPluginUri) + "#ui");
    lilv_uis_free(uis);

    const std::string listing = run_tool("lv2ls");
    EXPECT_NE(listing.find(std::string(kPluginUri) + "\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(std::string(kNoSidechainUri) + "\n"), std::string::npos) << listing;
    EXPECT_EQ(run_tool(std::string("lv2info ") + kNoSidechainUri).find("error"), std::string::npos);
}

// Hosts keep the newer of two installed copies of a plug-in: here a copy
// as older builds wrote it (no versions) in a folder that comes first.
TEST(Lv2Description, VersionsLetTheNewerCopyWinOverAnOlderOne) {
    veltrano::tool::testing::TempDir dir;
    const std::string old_bundle = dir.file("old.lv2");
    ASSERT_EQ(std::system(("mkdir -p " + old_bundle + " && cp " VELTRANO_LV2_BUNDLE "/* " + old_bundle +
                           " && sed -i '/lv2:m[a-z]*Version/d' " + old_bundle + "/manifest.ttl")
                              .c_str()),
              0);
    for (const char* uri : {kPluginUri, kNoSidechainUri}) {
        const std::string search = "LV2_PATH=" + dir.file("") + ":" VELTRANO_LV2_DIR;
        const std::string info = run_tool(search + " lv2info " + uri + " 2>/dev/null | grep Bundle:");
        EXPECT_NE(info.find(VELTRANO_LV2_BUNDLE), std::string::npos) << info;
    }

    // Both parts follow the plug-in's version, its doap:revision: 1.2.0 is
    // minor version 2, micro version 0.
    const World& w = World::get();
    const auto object = [&](const LilvNode* subject, const char* predicate) {
        LilvNode* p = lilv_new_uri(w.lilv(), predicate);
        LilvNode* value = lilv_world_get(w.lilv(), subject, p, nullptr);
        lilv_node_free(p);
        return value;
    };
    LilvNode* release_predicate = lilv_new_uri(w.lilv(), "http://usefulinc.com/ns/doap#release");
    LilvNodes* releases = lilv_plugin_get_value(w.plugin(), release_predicate);  // loads the description
    lilv_node_free(release_predicate);
    ASSERT_EQ(lilv_nodes_size(releases), 1u);
    LilvNode* release = lilv_node_duplicate(lilv_nodes_get_first(releases));
    lilv_nodes_free(releases);
    LilvNode* revision = object(release, "http://usefulinc.com/ns/doap#revision");
    ASSERT_NE(revision, nullptr);
    unsigned major = 0, minor = 0, micro = 0;
    ASSERT_EQ(std::sscanf(lilv_node_as_string(revision), "%u.%u.%u", &major, &minor, &micro), 3);
    for (const char* uri : {kPluginUri, kNoSidechainUri}) {
        SCOPED_TRACE(uri);
        LilvNode* minor_version = object(lilv_plugin_get_uri(w.plugin(uri)), LV2_CORE__minorVersion);
        LilvNode* micro_version = object(lilv_plugin_get_uri(w.plugin(uri)), LV2_CORE__microVersion);
        ASSERT_TRUE(minor_version && micro_version);
        EXPECT_EQ(lilv_node_as_int(minor_version), int(minor));
        EXPECT_EQ(lilv_node_as_int(micro_version), int(micro));
        lilv_node_free(minor_version), lilv_node_free(micro_version);
    }
    lilv_node_free(revision), lilv_node_free(release);
}

// The atom output that carries meters and history to an editor without
// instance access, and the editor's subscription to it.
TEST(Lv2Description, DisplayPortIsAnOptionalAtomSequenceTheEditorHears) {
    const World& w = World::get();
    const LilvPort* port = w.port("display");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(lilv_port_get_index(w.plugin(), port), lilv_plugin_get_num_ports(w.plugin()) - 1)
        << "after every port that existed before it";
    EXPECT_TRUE(is_a(port, LV2_ATOM__AtomPort) && is_a(port, LILV_URI_OUTPUT_PORT));
    EXPECT_TRUE(has_property(port, lv2("connectionOptional").c_str())) << "hosts like lv2apply leave it unconnected";
    const auto value_of = [&](const char* predicate) {
        LilvNode* pred = lilv_new_uri(w.lilv(), predicate);
        LilvNode* value = lilv_port_get(w.plugin(), port, pred);
        lilv_node_free(pred);
        return std::unique_ptr<LilvNode, void (*)(LilvNode*)>(value, lilv_node_free);
    };
    const auto buffer_type = value_of(LV2_ATOM__bufferType);
    ASSERT_NE(buffer_type, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(buffer_type.get()), LV2_ATOM__Sequence);
    const auto minimum = value_of(LV2_RESIZE_PORT__minimumSize);
    ASSERT_NE(minimum, nullptr);
    EXPECT_GE(size_t(lilv_node_as_int(minimum.get())),
              sizeof(LV2_Atom_Sequence) + sizeof(LV2_Atom_Event) + sizeof(veltrano::DisplayRecord));

    // ui:portNotification [ ui:plugin <plugin> ; lv2:symbol "display" ; ui:protocol atom:eventTransfer ],
    // one for each plug-in the editor serves.
    LilvNode* ui = lilv_new_uri(w.lilv(), (std::string(kPluginUri) + "#ui").c_str());
    LilvNode* notification = lilv_new_uri(w.lilv(), LV2_UI__portNotification);
    LilvNode* plugin = lilv_new_uri(w.lilv(), LV2_UI__plugin);
    LilvNode* symbol = lilv_new_uri(w.lilv(), LV2_CORE__symbol);
    LilvNode* protocol = lilv_new_uri(w.lilv(), LV2_UI__protocol);
    lilv_world_load_resource(w.lilv(), ui);  // what the manifest says describes it
    LilvNodes* subscriptions = lilv_world_find_nodes(w.lilv(), ui, notification, nullptr);
    std::vector<std::string> plugins;
    LILV_FOREACH (nodes, it, subscriptions) {
        const LilvNode* subscription = lilv_nodes_get(subscriptions, it);
        LilvNode* subscriber = lilv_world_get(w.lilv(), subscription, plugin, nullptr);
        LilvNode* subscribed = lilv_world_get(w.lilv(), subscription, symbol, nullptr);
        LilvNode* transfer = lilv_world_get(w.lilv(), subscription, protocol, nullptr);
        ASSERT_TRUE(subscriber && subscribed && transfer);
        plugins.push_back(lilv_node_as_uri(subscriber));
        EXPECT_STREQ(lilv_node_as_string(subscribed), "display");
        EXPECT_STREQ(lilv_node_as_uri(transfer), LV2_ATOM__eventTransfer);
        for (LilvNode* node : {subscriber, subscribed, transfer}) lilv_node_free(node);
    }
    std::ranges::sort(plugins);
    EXPECT_EQ(plugins, (std::vector<std::string>{kPluginUri, kNoSidechainUri}));
    for (LilvNode* node : {ui, notification, plugin, symbol, protocol}) lilv_node_free(node);
    lilv_nodes_free(subscriptions);
}

// Debian's sord_validate checks the bundle's files against the LV2
// specifications' own schemas: only those lv2-dev installs, since other
// plug-ins installed beside them bring errors of their own. The package is
// named with this machine's architecture, which a machine that also has
// another architecture's lv2-dev needs.
TEST(Lv2Description, ValidatesAgainstTheLv2Schemas) {
    std::string command = "sord_validate $(dpkg -L lv2-dev:$(dpkg --print-architecture) | grep '\\.ttl$')";
    for (const char* file : {"manifest.ttl", "veltrano_comp.ttl", "veltrano_comp_no_sidechain.ttl"})
        command += std::string(" " VELTRANO_LV2_BUNDLE "/") + file;
    const std::string report = run_tool(command);
    EXPECT_NE(report.find("Found 0 errors"), std::string::npos) << report;
}

}  // namespace
}  // namespace lv2_test
