// Audio ports and the three port configurations.

#include <gtest/gtest.h>

#include <string>

#include "clap_test_host.h"

namespace {

using clap_test::Instance;

struct Port {
    std::string name;
    uint32_t channels;
    std::string type;
    bool main;
};

std::vector<Port> ports(const Instance& p, bool is_input) {
    std::vector<Port> result;
    for (uint32_t i = 0; i < p.ports->count(p.plugin, is_input); ++i) {
        clap_audio_port_info info{};
        EXPECT_TRUE(p.ports->get(p.plugin, i, is_input, &info));
        result.push_back({info.name, info.channel_count, info.port_type ? info.port_type : "",
                          (info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0});
    }
    return result;
}

bool operator==(const Port& a, const Port& b) {
    return a.name == b.name && a.channels == b.channels && a.type == b.type && a.main == b.main;
}

TEST(ClapPorts, ThreeConfigurationsByLayoutPosition) {
    Instance p;
    struct Expected {
        const char* name;
        uint32_t inputs;
        uint32_t channels;
        const char* type;
    };
    const Expected expected[] = {
        {"Stereo with sidechain", 2, 2, "stereo"},
        {"Stereo", 1, 2, "stereo"},
        {"Mono", 1, 1, "mono"},
    };
    ASSERT_EQ(p.configs->count(p.plugin), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        clap_audio_ports_config c{};
        ASSERT_TRUE(p.configs->get(p.plugin, i, &c));
        EXPECT_EQ(c.id, i);
        EXPECT_STREQ(c.name, expected[i].name);
        EXPECT_EQ(c.input_port_count, expected[i].inputs);
        EXPECT_EQ(c.output_port_count, 1u);
        EXPECT_TRUE(c.has_main_input);
        EXPECT_TRUE(c.has_main_output);
        EXPECT_EQ(c.main_input_channel_count, expected[i].channels);
        EXPECT_EQ(c.main_output_channel_count, expected[i].channels);
        EXPECT_STREQ(c.main_input_port_type, expected[i].type);
        EXPECT_STREQ(c.main_output_port_type, expected[i].type);
    }
    clap_audio_ports_config c{};
    EXPECT_FALSE(p.configs->get(p.plugin, 3, &c));
}

TEST(ClapPorts, DefaultLayoutHasTheSidechainPort) {
    Instance p;  // no configuration ever selected
    EXPECT_EQ(ports(p, true), (std::vector<Port>{{"Input", 2, "stereo", true}, {"Sidechain Input", 2, "stereo", false}}));
    EXPECT_EQ(ports(p, false), (std::vector<Port>{{"Output", 2, "stereo", true}}));
    clap_audio_port_info info{};
    EXPECT_FALSE(p.ports->get(p.plugin, 2, true, &info));
}

TEST(ClapPorts, SelectionOnlyWhileInactiveAndChangesThePorts) {
    Instance p;
    ASSERT_TRUE(p.configs->select(p.plugin, 2));
    EXPECT_EQ(ports(p, true), (std::vector<Port>{{"Input", 1, "mono", true}}));
    EXPECT_EQ(ports(p, false), (std::vector<Port>{{"Output", 1, "mono", true}}));
    EXPECT_FALSE(p.configs->select(p.plugin, 3));

    ASSERT_TRUE(p.activate());
    EXPECT_FALSE(p.configs->select(p.plugin, 1));
    EXPECT_EQ(ports(p, true).size(), 1u);  // still mono
    p.deactivate();
    ASSERT_TRUE(p.configs->select(p.plugin, 1));
    EXPECT_EQ(ports(p, true), (std::vector<Port>{{"Input", 2, "stereo", true}}));
}

TEST(ClapPorts, MonoLayoutProcessesOneChannel) {
    Instance p;
    ASSERT_TRUE(p.configs->select(p.plugin, 2));
    p.run();
    clap_test::AudioBlock block(256, 1, 0);
    block.fill_loud();
    EXPECT_EQ(p.process(block), CLAP_PROCESS_CONTINUE);
    EXPECT_NE(block.output[0], block.input[0]);  // compressed, not passed through
}

}  // namespace
