// Values a CLAP host reads, sets and saves land exactly where they should:
// switches and enums turn at the same points as in VST3, the defaults the
// host is told give the fresh document byte for byte, and a value read from
// one instance sets another to exactly that value.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "clap_test_host.h"
#include "exact_values.h"
#include "fresh_state_document.h"

namespace {

using clap_test::clap_container;
using clap_test::host_id_for;
using clap_test::InputEvents;
using clap_test::Instance;
using clap_test::OutputEvents;

void flush(const Instance& p, const InputEvents& events) {
    OutputEvents out;
    p.params->flush(p.plugin, events.list(), out.list());
}

// Every parameter of `to` set to the CLAP value `from` reports, as a host
// restoring its own record of the values does.
void copy_values(const Instance& from, const Instance& to) {
    InputEvents events;
    for (uint32_t i = 0; i < from.params->count(from.plugin); ++i) {
        clap_param_info info{};
        from.params->get_info(from.plugin, i, &info);
        double value = NAN;
        from.params->get_value(from.plugin, info.id, &value);
        events.value(0, info.id, value);
    }
    flush(to, events);
}

TEST(ClapExactValues, SwitchesAndEnumsTurnAtTheSamePointsAsInVst3) {
    const double below = std::nextafter(0.5, 0.0), above = std::nextafter(0.5, 1.0);
    struct Case {
        const char* id;
        double clap_value;  // the index scale: a switch's is its normalized scale
        double reads_as;
        const char* text;
    } const cases[] = {
        // A switch is on above 0.5 only.
        {"bypass", below, 0.0, "Off"}, {"bypass", 0.5, 0.0, "Off"}, {"bypass", above, 1.0, "On"},
        // An enum takes the nearest index, halves going up.
        {"sc_src", below, 0.0, "Internal"}, {"sc_src", 0.5, 1.0, "External"},
        {"style", std::nextafter(1.5, 0.0), 1.0, "Punch"}, {"style", 1.5, 2.0, "Opto"},
        {"style", std::nextafter(1.5, 2.0), 2.0, "Opto"}, {"split", std::nextafter(0.5, 0.0), 0.0, "Full"},
        {"split", 0.5, 1.0, "Transient"}, {"stereo_mode", std::nextafter(2.5, 0.0), 2.0, "Mid Only"},
        {"stereo_mode", 2.5, 3.0, "Side Only"},
    };
    Instance p;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.clap_value));
        EXPECT_EQ(p.text(c.id, c.clap_value), c.text);
        InputEvents events;
        events.value(0, host_id_for(c.id), c.clap_value);
        flush(p, events);
        EXPECT_EQ(p.value(c.id), c.reads_as);
    }
}

TEST(ClapExactValues, DefaultsSetByTheHostGiveTheFreshDocument) {
    Instance p;
    InputEvents away, back;
    for (uint32_t i = 0; i < p.params->count(p.plugin); ++i) {
        clap_param_info info{};
        ASSERT_TRUE(p.params->get_info(p.plugin, i, &info));
        away.value(0, info.id, info.max_value * 0.37);
        back.value(0, info.id, info.default_value);
    }
    flush(p, away);
    ASSERT_NE(p.save(), clap_container(test_support::kFreshStateDocument));
    flush(p, back);
    EXPECT_EQ(p.save(), clap_container(test_support::kFreshStateDocument));
}

// Each round loads a document into one instance, reads every value the way a
// host records it, and sets a second instance from that record.
TEST(ClapExactValues, ValuesReadFromOneInstanceSetAnotherExactly) {
    Instance source, copy;
    for (size_t round = 0; round < exact_values::round_count(); ++round) {
        const std::string document = exact_values::document_for_round(round);
        ASSERT_TRUE(source.load(clap_container(document)));
        ASSERT_EQ(source.save(), clap_container(document)) << "the document holds its values exactly";
        copy_values(source, copy);
        ASSERT_EQ(copy.save(), clap_container(document)) << "round " << round;
    }
}

// Where two plain values share a normalized value, the one a parameter
// reports still sets it back to itself: a host that restores its record
// after loading the project's state changes nothing.
TEST(ClapExactValues, AValueSetBackToWhatItReportsStaysExact) {
    Instance p;
    const std::string document = exact_values::awkward_document();
    ASSERT_TRUE(p.load(clap_container(document)));
    copy_values(p, p);
    EXPECT_EQ(p.save(), clap_container(document));
}

}  // namespace
