// The parameter list as a CLAP host sees it: ids, flags, value scale,
// defaults, texts and text entry.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "clap_test_host.h"

namespace {

using clap_test::host_id_for;
using clap_test::Instance;

struct Expected {
    const char* id;
    const char* name;
    uint32_t steps;  // 0: continuous
    double clap_default;
};

// Declaration order; defaults on the CLAP scale (normalized, or the index when stepped).
const Expected kParams[] = {
    {"style", "Style", 3, 0},
    {"stereo_mode", "Stereo Mode", 3, 0},
    {"sc_src", "Sidechain Source", 1, 0},
    {"split", "Split Mode", 2, 0},
    {"loud_match", "Loudness Match", 1, 0},
    {"sc_listen", "SC Audition", 1, 0},
    {"thresh", "Threshold", 0, 0.625},
    {"ratio", "Ratio", 0, 0.520691},  // (3/19)^(2^-1.5)
    {"knee", "Knee", 0, 1.0 / 3.0},
    {"range", "Range", 0, 1.0},
    {"atk", "Attack", 0, 0.561071},  // (9.9/99.9)^0.25
    {"hold", "Hold", 0, 0.0},
    {"rel", "Release", 0, 0.57735},  // (110/990)^0.25
    {"auto_rel", "Auto Release", 1, 0},
    {"makeup", "Makeup", 0, 1.0 / 3.0},
    {"auto_makeup", "Auto Makeup", 1, 0},
    {"mix", "Mix", 0, 1.0},
    {"sc_hpf", "SC HPF", 0, 0.0},
    {"sc_lpf", "SC LPF", 0, 1.0},
    {"all_btn", "FET All-Buttons", 1, 0},
    {"bypass", "Bypass", 1, 0},
    {"hq", "HQ", 1, 0},
};

TEST(ClapParams, ListsEveryParameterWithHostIdFlagsRangeAndDefault) {
    Instance p;
    ASSERT_EQ(p.params->count(p.plugin), std::size(kParams));
    std::set<clap_id> ids;
    for (uint32_t i = 0; i < std::size(kParams); ++i) {
        const Expected& e = kParams[i];
        SCOPED_TRACE(e.id);
        clap_param_info info{};
        ASSERT_TRUE(p.params->get_info(p.plugin, i, &info));
        EXPECT_EQ(info.id, host_id_for(e.id));
        ids.insert(info.id);
        EXPECT_STREQ(info.name, e.name);
        EXPECT_STREQ(info.module, "");
        const uint32_t flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE |
                               (e.steps > 0 ? CLAP_PARAM_IS_STEPPED : 0u);
        EXPECT_EQ(info.flags, flags);
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, e.steps > 0 ? double(e.steps) : 1.0);
        EXPECT_NEAR(info.default_value, e.clap_default, 1e-5);
        EXPECT_NEAR(p.value(e.id), e.clap_default, 1e-5);  // a fresh instance sits at its defaults
    }
    EXPECT_EQ(ids.size(), std::size(kParams));
    clap_param_info info{};
    EXPECT_FALSE(p.params->get_info(p.plugin, uint32_t(std::size(kParams)), &info));
    double v = 0;
    EXPECT_FALSE(p.params->get_value(p.plugin, 12345, &v));
}

TEST(ClapParams, ValueTextIsTheFormatterTextWithUnit) {
    Instance p;
    struct Case {
        const char* id;
        double clap_value;
        const char* text;
    };
    const Case cases[] = {
        {"thresh", 0.625, "-18.0 dB"},  {"ratio", kParams[7].clap_default, "4.0:1"},
        {"atk", kParams[10].clap_default, "10.0 ms"}, {"rel", kParams[12].clap_default, "120 ms"},
        {"mix", 1.0, "100"},            {"mix", 0.85, "85"},
        {"sc_hpf", 0.0, "20 Hz"},       {"sc_hpf", 1.0, "300 Hz"},
        {"sc_lpf", 1.0, "20.0 kHz"},    {"sc_lpf", 0.0, "2.0 kHz"},
        {"thresh", 1.0, "0.0 dB"},      {"style", 3.0, "FET"},
        {"stereo_mode", 1.0, "Dual Mono"}, {"bypass", 1.0, "On"},
        {"bypass", 0.0, "Off"},         {"style", 7.0, "FET"},  // out of range clamps
    };
    for (const Case& c : cases) EXPECT_EQ(p.text(c.id, c.clap_value), c.text) << c.id << " " << c.clap_value;

    char small[4];
    ASSERT_TRUE(p.params->value_to_text(p.plugin, host_id_for("thresh"), 0.625, small, sizeof small));
    EXPECT_STREQ(small, "-18");  // cut to fit, still terminated
    EXPECT_FALSE(p.params->value_to_text(p.plugin, 12345, 0.5, small, sizeof small));
}

TEST(ClapParams, TextEntryReadsBackOnTheClapScale) {
    Instance p;
    struct Case {
        const char* id;
        const char* text;
        double clap_value;
    };
    const Case cases[] = {
        {"thresh", "-12 dB", 0.75}, {"thresh", "-60", 0.0},  {"thresh", " -18.0 dB ", 0.625},
        {"mix", "85", 0.85},        {"style", "Opto", 2.0},   {"sc_lpf", "2.0 kHz", 0.0},
        {"split", "Sustain", 2.0},  {"thresh", "1e400", 1.0}, {"thresh", "-1e400 dB", 0.0},
        {"hold", "1e-400", 0.0},    {"bypass", "on", 1.0},    {"bypass", "TRUE", 1.0},
        {"bypass", "Yes", 1.0},     {"bypass", "1", 1.0},     {"auto_rel", "off", 0.0},
        {"auto_rel", "False", 0.0}, {"auto_rel", " NO ", 0.0}, {"auto_rel", "0", 0.0},
    };
    for (const Case& c : cases) {
        double v = -1;
        ASSERT_TRUE(p.params->text_to_value(p.plugin, host_id_for(c.id), c.text, &v)) << c.id << " " << c.text;
        EXPECT_NEAR(v, c.clap_value, 1e-6) << c.id << " " << c.text;
    }
    // Refused, and reported as refused: no number, no finite number, no switch word.
    for (const auto& [id, text] :
         {std::pair{"thresh", "loud"}, {"thresh", "-12dB"}, {"style", "opto"}, {"thresh", "inf"},
          {"thresh", "+inf"}, {"thresh", "-inf"}, {"thresh", "INF dB"}, {"ratio", "Infinity"}, {"mix", "nan"},
          {"thresh", "+-5"}, {"bypass", "nope"}, {"bypass", "2"}, {"bypass", ""}, {"auto_rel", "enabled"}}) {
        double v = -1;
        EXPECT_FALSE(p.params->text_to_value(p.plugin, host_id_for(id), text, &v)) << id << " " << text;
        EXPECT_EQ(v, -1);
    }
    // Every default's text reads back to the default.
    for (const Expected& e : kParams) {
        double v = -1;
        ASSERT_TRUE(p.params->text_to_value(p.plugin, host_id_for(e.id), p.text(e.id, e.clap_default).c_str(), &v));
        EXPECT_NEAR(v, e.clap_default, 1e-4) << e.id;
    }
}

}  // namespace
