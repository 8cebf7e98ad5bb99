// Values a VST3 host converts, sets and saves land exactly where they
// should: switches and enums turn at the same points as in CLAP, plain values
// survive their normalized values, the defaults the host is told give the
// fresh document byte for byte, and a value read from one instance sets
// another to exactly that value.

#include <cmath>
#include <string>

#include "exact_values.h"
#include "fresh_state_document.h"
#include "vst3_test_host.h"

namespace {

using namespace vst3_test;

class Vst3ExactValues : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded());
        ASSERT_TRUE(plugin.ready());
    }
    // Every parameter of `to` set to the normalized value `from` reports, as a
    // host restoring its own record of the values does.
    static void copy_values(const Plugin& from, const Plugin& to) {
        for (int32 i = 0; i < from.controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            ASSERT_EQ(from.controller->getParameterInfo(i, info), kResultOk);
            ASSERT_EQ(to.controller->setParamNormalized(info.id, from.controller->getParamNormalized(info.id)), kResultOk);
        }
    }

    Module module;
    Plugin plugin{module};
};

TEST_F(Vst3ExactValues, SwitchesAndEnumsTurnAtTheSamePointsAsInClap) {
    const double below = std::nextafter(0.5, 0.0), above = std::nextafter(0.5, 1.0);
    const double sixth = 1.0 / 6.0;  // just below the true sixth, Punch's lower half-way point
    struct Case {
        const char* id;
        double normalized;
        double reads_as;  // normalized, of the index selected
        const char* text;
    } const cases[] = {
        // A switch is on above 0.5 only.
        {"bypass", below, 0.0, "Off"}, {"bypass", 0.5, 0.0, "Off"}, {"bypass", above, 1.0, "On"},
        // An enum takes the nearest index, halves going up.
        {"sc_src", below, 0.0, "Internal"}, {"sc_src", 0.5, 1.0, "External"},
        {"style", below, 1.0 / 3.0, "Punch"}, {"style", 0.5, 2.0 / 3.0, "Opto"}, {"style", above, 2.0 / 3.0, "Opto"},
        {"style", sixth, 0.0, "Clean"}, {"style", std::nextafter(sixth, 1.0), 1.0 / 3.0, "Punch"},
        {"split", std::nextafter(0.25, 0.0), 0.0, "Full"}, {"split", 0.25, 0.5, "Transient"},
        {"split", std::nextafter(0.75, 0.0), 0.5, "Transient"}, {"split", 0.75, 1.0, "Sustain"},
    };
    auto& c = *plugin.controller;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.id) + " at " + std::to_string(k.normalized));
        const ParamID id = host_id_of(k.id);
        String128 text{};
        ASSERT_EQ(c.getParamStringByValue(id, k.normalized, text), kResultOk);
        EXPECT_EQ(utf8(text), k.text);
        EXPECT_EQ(c.plainParamToNormalized(id, c.normalizedParamToPlain(id, k.normalized)), k.reads_as);
        ASSERT_EQ(c.setParamNormalized(id, k.normalized), kResultOk);
        EXPECT_EQ(c.getParamNormalized(id), k.reads_as);
    }
}

TEST_F(Vst3ExactValues, PlainValuesSurviveTheirNormalizedValues) {
    auto& c = *plugin.controller;
    for (const exact_values::FloatParam& p : exact_values::kFloatParams) {
        const ParamID id = host_id_of(p.id);
        for (const float v : exact_values::cases(p))
            EXPECT_EQ(c.normalizedParamToPlain(id, c.plainParamToNormalized(id, v)), v) << p.id;
    }
    // The presets' switches and enums, as indexes.
    for (const auto& preset : exact_values::FACTORY_PRESETS) {
        for (const auto& [id, index] : {std::pair{"style", double(preset.style)}, {"stereo_mode", double(preset.stereo_mode)},
                                        {"split", double(preset.split)}, {"auto_rel", double(preset.auto_rel)},
                                        {"all_btn", double(preset.all_btn)}}) {
            const ParamID pid = host_id_of(id);
            EXPECT_EQ(c.normalizedParamToPlain(pid, c.plainParamToNormalized(pid, index)), index) << id;
        }
    }
}

TEST_F(Vst3ExactValues, DefaultsSetByTheHostGiveTheFreshDocument) {
    auto& c = *plugin.controller;
    for (int32 i = 0; i < c.getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
        ASSERT_EQ(c.setParamNormalized(info.id, 0.37), kResultOk);
    }
    ASSERT_NE(plugin.state(), test_support::kFreshStateDocument);
    for (int32 i = 0; i < c.getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
        ASSERT_EQ(c.setParamNormalized(info.id, info.defaultNormalizedValue), kResultOk);
    }
    EXPECT_EQ(plugin.state(), test_support::kFreshStateDocument);
}

// Each round loads a document into one instance, reads every value the way a
// host records it, and sets a second instance from that record: a project
// saved and reopened in a host that restores its own record after the state.
TEST_F(Vst3ExactValues, ValuesReadFromOneInstanceSetAnotherExactly) {
    Plugin copy{module};
    ASSERT_TRUE(copy.ready());
    for (size_t round = 0; round < exact_values::round_count(); ++round) {
        const std::string document = exact_values::document_for_round(round);
        ASSERT_EQ(plugin.load(document), kResultOk);
        ASSERT_EQ(plugin.state(), document) << "the document holds its values exactly";
        copy_values(plugin, copy);
        ASSERT_EQ(copy.state(), document) << "round " << round;
    }
}

// Where two plain values share a normalized value, the one a parameter
// reports still sets it back to itself.
TEST_F(Vst3ExactValues, AValueSetBackToWhatItReportsStaysExact) {
    const std::string document = exact_values::awkward_document();
    ASSERT_EQ(plugin.load(document), kResultOk);
    copy_values(plugin, plugin);
    EXPECT_EQ(plugin.state(), document);
}

}  // namespace
