// The parameters as a VST3 host lists, shows, types and converts them.

#include <cmath>
#include <set>

#include "vst3_test_host.h"

namespace {

using namespace vst3_test;

class Vst3Params : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded());
        ASSERT_TRUE(plugin.ready());
    }
    ParamID id(std::string_view text) const { return host_id_of(text); }
    std::string text_of(std::string_view param, double normalized) const {
        String128 text{};
        EXPECT_EQ(plugin.controller->getParamStringByValue(id(param), normalized, text), kResultOk);
        return utf8(text);
    }
    std::string text_of_plain(std::string_view param, double plain) const {
        return text_of(param, plugin.controller->plainParamToNormalized(id(param), plain));
    }
    tresult typed(std::string_view param, std::string_view text, double& normalized) const {
        std::u16string entry = utf16(text);
        return plugin.controller->getParamValueByString(id(param), entry.data(), normalized);
    }

    Module module;
    Plugin plugin{module};
};

struct ExpectedParam {
    const char* id;
    const char* name;
    const char* units;
    int32 step_count;
    double default_normalized;
};

// Declaration order is the order hosts list them in.
const ExpectedParam kExpected[] = {
    {"style", "Style", "", 3, 0.0},
    {"stereo_mode", "Stereo Mode", "", 3, 0.0},
    {"sc_src", "Sidechain Source", "", 1, 0.0},
    {"split", "Split Mode", "", 2, 0.0},
    {"loud_match", "Loudness Match", "", 1, 0.0},
    {"sc_listen", "SC Audition", "", 1, 0.0},
    {"thresh", "Threshold", " dB", 0, 0.625},
    {"ratio", "Ratio", ":1", 0, std::pow(3.0 / 19.0, 0.35355338)},
    {"knee", "Knee", " dB", 0, 1.0 / 3.0},
    {"range", "Range", " dB", 0, 1.0},
    {"atk", "Attack", " ms", 0, std::pow(9.9 / 99.9, 0.25)},
    {"hold", "Hold", " ms", 0, 0.0},
    {"rel", "Release", " ms", 0, std::pow(110.0 / 990.0, 0.25)},
    {"auto_rel", "Auto Release", "", 1, 0.0},
    {"makeup", "Makeup", " dB", 0, 1.0 / 3.0},
    {"auto_makeup", "Auto Makeup", "", 1, 0.0},
    {"mix", "Mix", "", 0, 1.0},
    {"sc_hpf", "SC HPF", "", 0, 0.0},
    {"sc_lpf", "SC LPF", "", 0, 1.0},
    {"all_btn", "FET All-Buttons", "", 1, 0.0},
    {"bypass", "Bypass", "", 1, 0.0},
    {"hq", "HQ", "", 1, 0.0},
};

TEST_F(Vst3Params, ListsTwentyTwoAutomatableParametersInDeclarationOrder) {
    ASSERT_EQ(plugin.controller->getParameterCount(), 23) << "and the program change";
    std::set<ParamID> ids;
    for (int32 i = 0; i < 22; ++i) {
        const ExpectedParam& want = kExpected[i];
        SCOPED_TRACE(want.id);
        ParameterInfo info{};
        ASSERT_EQ(plugin.controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, host_id_of(want.id));
        EXPECT_EQ(utf8(info.title), want.name);
        EXPECT_EQ(utf8(info.shortTitle), want.name);
        EXPECT_EQ(utf8(info.units), want.units);
        EXPECT_EQ(info.stepCount, want.step_count);
        EXPECT_NEAR(info.defaultNormalizedValue, want.default_normalized, 1e-6);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
        EXPECT_NEAR(plugin.controller->getParamNormalized(info.id), want.default_normalized, 1e-6);
        ids.insert(info.id);
    }
    EXPECT_EQ(ids.size(), 22u);

    ParameterInfo info{};
    ASSERT_EQ(plugin.controller->getParameterInfo(22, info), kResultOk);
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange);
    EXPECT_FALSE(ids.contains(info.id));
    EXPECT_NE(plugin.controller->getParameterInfo(23, info), kResultOk);
    EXPECT_NE(plugin.controller->getParameterInfo(-1, info), kResultOk);
}

TEST_F(Vst3Params, HostIdsAreTheIdHash) {
    // h = h * 31 + byte, bit 31 cleared: "style" by hand.
    uint64_t h = 0;
    for (const char c : std::string_view("style")) h = (h * 31 + uint8_t(c)) % (1ull << 32);
    ParameterInfo info{};
    ASSERT_EQ(plugin.controller->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(info.id, uint32(h & 0x7FFFFFFF));
    EXPECT_EQ(info.id, 109780401u);
}

struct TextCase {
    const char* id;
    double plain;
    const char* text;
};

// The value text never carries the unit: hosts show the unit field beside it.
TEST_F(Vst3Params, ValueTextIsTheFormatterWithoutUnit) {
    const TextCase cases[] = {
        {"thresh", -18.0, "-18.0"}, {"thresh", -0.04, "0.0"},  {"ratio", 4.0, "4.0"},
        {"atk", 10.0, "10.0"},      {"rel", 120.0, "120"},     {"hold", 0.4, "0"},
        {"mix", 0.85, "85"},        {"sc_lpf", 2000.0, "2.0 kHz"}, {"sc_lpf", 20000.0, "20.0 kHz"},
        {"sc_hpf", 300.0, "300 Hz"}, {"sc_hpf", 20.0, "20 Hz"}, {"bypass", 1.0, "On"},
        {"auto_rel", 0.0, "Off"},   {"style", 3.0, "FET"},     {"stereo_mode", 1.0, "Dual Mono"},
        {"sc_src", 1.0, "External"}, {"split", 2.0, "Sustain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.text);
        EXPECT_EQ(text_of_plain(c.id, c.plain), c.text);
    }
    // Enums select the nearest index, halves going up.
    EXPECT_EQ(text_of("style", 0.5), "Opto");
    EXPECT_EQ(text_of("style", 0.49), "Punch");

    String128 text{};
    EXPECT_NE(plugin.controller->getParamStringByValue(12345, 0.5, text), kResultOk);
}

struct EntryCase {
    const char* id;
    const char* text;
    bool accepted;
    double plain;  // when accepted
};

TEST_F(Vst3Params, TypedTextReadsBackToNormalizedValues) {
    const EntryCase cases[] = {
        {"thresh", "-12 dB", true, -12.0},   {"thresh", " -12 ", true, -12.0}, {"thresh", "-60", true, -48.0},
        {"thresh", "-12dB", false, 0.0},     {"thresh", "loud", false, 0.0},   {"ratio", "8:1", true, 8.0},
        {"rel", "250 ms", true, 250.0},      {"style", "FET", true, 3.0},      {"style", "fet", false, 0.0},
        {"stereo_mode", "Mid Only", true, 2.0},
        // Numbers beyond the range clamp; no reading of infinity or a double sign is a number.
        {"thresh", "1e400", true, 0.0},      {"thresh", "-1e400 dB", true, -48.0}, {"hold", "1e-400 ms", true, 0.0},
        {"thresh", "inf", false, 0.0},       {"thresh", "+inf", false, 0.0},       {"thresh", "-inf", false, 0.0},
        {"thresh", "INF dB", false, 0.0},    {"ratio", "Infinity", false, 0.0},    {"mix", "nan", false, 0.0},
        {"thresh", "+-5", false, 0.0},
        // Switches: four words each way in any case, nothing else.
        {"bypass", "ON", true, 1.0},         {"bypass", "true", true, 1.0},        {"bypass", "Yes", true, 1.0},
        {"bypass", "1", true, 1.0},          {"auto_rel", "Off", true, 0.0},       {"auto_rel", "FALSE", true, 0.0},
        {"auto_rel", "no", true, 0.0},       {"auto_rel", " 0 ", true, 0.0},       {"bypass", "nope", false, 0.0},
        {"bypass", "2", false, 0.0},         {"bypass", "", false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " '" + c.text + "'");
        double normalized = -1.0;
        const tresult result = typed(c.id, c.text, normalized);
        if (!c.accepted) {
            EXPECT_NE(result, kResultOk);
            continue;
        }
        ASSERT_EQ(result, kResultOk);
        EXPECT_NEAR(plugin.controller->normalizedParamToPlain(id(c.id), normalized), c.plain, 1e-3);
    }
    EXPECT_NEAR(plugin.plain("thresh"), -18.0, 1e-4);  // reading text changes no value
}

TEST_F(Vst3Params, PlainValuesAreUnitsForFloatsAndIndicesForSteppedParameters) {
    auto& c = *plugin.controller;
    EXPECT_NEAR(c.normalizedParamToPlain(id("hold"), 0.5), 15.625, 1e-3);
    EXPECT_NEAR(c.normalizedParamToPlain(id("rel"), 0.5), 71.875, 1e-3);
    EXPECT_NEAR(c.normalizedParamToPlain(id("thresh"), 0.625), -18.0, 1e-4);
    EXPECT_NEAR(c.plainParamToNormalized(id("thresh"), -100.0), 0.0, 1e-9);  // clamped
    EXPECT_EQ(c.normalizedParamToPlain(id("style"), 1.0 / 3.0), 1.0);
    EXPECT_EQ(c.normalizedParamToPlain(id("split"), 0.74), 1.0);
    EXPECT_EQ(c.normalizedParamToPlain(id("split"), 0.75), 2.0);
    EXPECT_EQ(c.plainParamToNormalized(id("style"), 3.0), 1.0);
    EXPECT_EQ(c.plainParamToNormalized(id("stereo_mode"), 9.0), 1.0);
    EXPECT_EQ(c.normalizedParamToPlain(id("bypass"), 0.6), 1.0);
    EXPECT_EQ(c.normalizedParamToPlain(id("bypass"), 0.5), 0.0);
}

TEST_F(Vst3Params, SetNormalizedStoresContinuousValuesAndSnapsSteppedOnes) {
    auto& c = *plugin.controller;
    ASSERT_EQ(c.setParamNormalized(id("mix"), 0.35), kResultOk);
    EXPECT_NEAR(c.getParamNormalized(id("mix")), 0.35, 1e-7);
    ASSERT_EQ(c.setParamNormalized(id("style"), 0.6), kResultOk);
    EXPECT_NEAR(c.getParamNormalized(id("style")), 2.0 / 3.0, 1e-7);
    ASSERT_EQ(c.setParamNormalized(id("bypass"), 0.9), kResultOk);
    EXPECT_EQ(c.getParamNormalized(id("bypass")), 1.0);
    ASSERT_EQ(c.setParamNormalized(id("thresh"), 7.0), kResultOk);
    EXPECT_EQ(c.getParamNormalized(id("thresh")), 1.0);

    EXPECT_NE(c.setParamNormalized(12345, 0.5), kResultOk);
    EXPECT_NE(c.setParamNormalized(id("mix"), std::nan("")), kResultOk);
    EXPECT_NEAR(c.getParamNormalized(id("mix")), 0.35, 1e-7);
}

}  // namespace
