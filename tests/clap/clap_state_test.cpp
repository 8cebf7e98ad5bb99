// State through the CLAP state extension: the exact document, the length
// container, partial stream calls and every way a load can fail.

#include <gtest/gtest.h>

#include "fresh_state_document.h"

#include <string>

#include "clap_test_host.h"

namespace {

using clap_test::clap_container;
using clap_test::host_id_for;
using clap_test::InputEvents;
using clap_test::Instance;
using clap_test::MemoryIStream;
using clap_test::MemoryOStream;
using clap_test::OutputEvents;

const std::string kFreshDocument(test_support::kFreshStateDocument);

void set(const Instance& p, std::string_view id, double value) {
    InputEvents events;
    events.value(0, host_id_for(id), value);
    OutputEvents out;
    p.params->flush(p.plugin, events.list(), out.list());
}

TEST(ClapState, FreshInstanceSavesTheExactDocumentInItsContainer) {
    Instance p;
    EXPECT_EQ(p.save(), clap_container(kFreshDocument));
    // A host that takes three bytes at a time gets the same stream.
    MemoryOStream trickle(3);
    ASSERT_TRUE(p.state->save(p.plugin, &trickle.stream));
    EXPECT_EQ(trickle.data, clap_container(kFreshDocument));
}

TEST(ClapState, RoundTripRestoresValuesAndSavesIdentically) {
    Instance source;
    set(source, "thresh", 0.3);
    set(source, "style", 3.0);
    set(source, "bypass", 1.0);
    set(source, "mix", 0.85);
    const std::string saved = source.save();
    EXPECT_EQ(source.save(), saved);  // saving twice changes nothing

    Instance target;
    target.run();  // restoring into a running instance works the same
    MemoryIStream trickle(saved, 5);
    ASSERT_TRUE(target.state->load(target.plugin, &trickle.stream));
    // The document carries plain values; normalized ones come back to float precision.
    const auto restored = target.values(), original = source.values();
    ASSERT_EQ(restored.size(), original.size());
    for (size_t i = 0; i < restored.size(); ++i) EXPECT_NEAR(restored[i], original[i], 1e-6) << i;
    EXPECT_EQ(target.save(), saved);
}

TEST(ClapState, UnreadableStreamsAndDocumentsFailAndChangeNothing) {
    const std::string valid = clap_container(kFreshDocument);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty stream", ""},
        {"short length", valid.substr(0, 5)},
        {"stream ends inside the document", valid.substr(0, valid.size() - 1)},
        {"length larger than data", clap_container(kFreshDocument, kFreshDocument.size() + 10)},
        {"huge length", clap_container(kFreshDocument, uint64_t(1) << 62)},
        {"not JSON", clap_container("definitely not json")},
        {"JSON but not an object", clap_container("[1,2,3]")},
        {"missing params", clap_container(R"({"version":"1.2.0","fields":{}})")},
        {"missing fields", clap_container(R"({"version":"1.2.0","params":{"thresh":{"f32":-30.0}}})")},
        {"duplicated params",
         clap_container(R"({"params":{"thresh":{"f32":-30.0}},"params":{},"fields":{}})")},
        {"duplicated fields", clap_container(R"({"params":{"thresh":{"f32":-30.0}},"fields":{},"fields":{}})")},
    };
    for (const Case& c : cases) {
        Instance p;
        set(p, "ratio", 0.9);
        const auto before = p.values();
        const std::string saved = p.save();
        EXPECT_FALSE(p.load(c.bytes)) << c.what;
        EXPECT_EQ(p.values(), before) << c.what;
        EXPECT_EQ(p.save(), saved) << c.what;
    }
}

TEST(ClapState, MembersThatDoNotFitAreSkippedAndTheRestApplies) {
    Instance p;
    set(p, "style", 1.0);
    const std::string document =
        R"({"params":{"thresh":{"bool":true},"knee":{"f32":12.0},"nonexistent":{"f32":1.0},)"
        R"("style":{"string":"no_such_style"},"split":{"i32":9},"stereo_mode":{"i32":3},"range":{"f32":-100.0},)"
        R"("mix":{"wrong_tag":0.5}},"fields":{"editor-state":"{\"size\":[1200,700]}"}})";
    ASSERT_TRUE(p.load(clap_container(document)));  // no "version": still a document
    EXPECT_EQ(p.value("thresh"), 0.625);            // "bool" on a float: skipped
    EXPECT_NEAR(p.value("knee"), 2.0 / 3.0, 1e-6);
    EXPECT_EQ(p.value("style"), 1.0);        // not a variant id: unchanged
    EXPECT_EQ(p.value("split"), 2.0);        // index clamped
    EXPECT_EQ(p.value("stereo_mode"), 3.0);  // index
    EXPECT_EQ(p.value("range"), 0.0);        // clamped into the range
    EXPECT_EQ(p.value("mix"), 1.0);
    EXPECT_NE(p.save().find(R"("editor-state":"{\"size\":[1200,700]}")"), std::string::npos);
}

}  // namespace
