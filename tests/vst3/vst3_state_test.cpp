// The VST3 component state: the state document alone, read to the stream's end.

#include "fresh_state_document.h"
#include "vst3_test_host.h"

namespace {

using namespace vst3_test;

const std::string kFreshDocument(test_support::kFreshStateDocument);

class Vst3State : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded());
        ASSERT_TRUE(plugin.ready());
    }
    // The fresh document with one member's text replaced.
    static std::string fresh_with(const std::string& from, const std::string& to) {
        std::string doc = kFreshDocument;
        const size_t at = doc.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return doc.replace(at, from.size(), to);
    }

    Module module;
    Plugin plugin{module};
};

TEST_F(Vst3State, FreshInstanceSavesTheExactDocument) {
    EXPECT_EQ(plugin.state(), kFreshDocument);
    EXPECT_EQ(plugin.state(), kFreshDocument);  // and again, unchanged
}

TEST_F(Vst3State, SaveAndLoadRoundTripsByteForByte) {
    plugin.set_plain("thresh", -23.5);
    plugin.set_plain("style", 3.0);
    plugin.set_plain("mix", 0.85);
    plugin.set_plain("bypass", 1.0);
    plugin.set_plain("sc_lpf", 5000.0);
    const std::string saved = plugin.state();
    EXPECT_NE(saved, kFreshDocument);
    EXPECT_NE(saved.find(R"("mix":{"f32":0.85})"), std::string::npos);

    Plugin other(module);
    ASSERT_TRUE(other.ready());
    ASSERT_EQ(other.load(saved), kResultOk);
    EXPECT_EQ(other.state(), saved);
    EXPECT_NEAR(other.plain("thresh"), -23.5, 1e-4);
    EXPECT_EQ(other.plain("style"), 3.0);
}

TEST_F(Vst3State, LoadReadsFromTheCurrentPositionToTheEndInAnyChunks) {
    const std::string doc = fresh_with(R"("style":{"string":"clean"})", R"("style":{"string":"opto"})");
    MemoryStream stream("HOST-HEADER" + doc);
    stream.pos = 11;
    stream.chunk = 7;
    ASSERT_EQ(plugin.component->setState(&stream), kResultOk);
    EXPECT_EQ(plugin.plain("style"), 2.0);
    EXPECT_EQ(stream.pos, stream.data.size());
}

TEST_F(Vst3State, SaveIntoAStreamThatRefusesWritesFails) {
    MemoryStream stream;
    stream.fail_writes = true;
    EXPECT_NE(plugin.component->getState(&stream), kResultOk);
    EXPECT_NE(plugin.component->getState(nullptr), kResultOk);
    EXPECT_NE(plugin.component->setState(nullptr), kResultOk);
}

// Documents that are not state documents fail and change nothing.
TEST_F(Vst3State, InvalidDocumentsFailAndChangeNothing) {
    plugin.set_plain("thresh", -30.0);
    const std::string before = plugin.state();
    const std::string params = R"("params":{"thresh":{"f32":-6.0}})";
    const std::string fields = R"("fields":{})";
    const std::string invalid[] = {
        "",
        "not json",
        kFreshDocument.substr(0, kFreshDocument.size() - 1),
        "[1,2,3]",
        R"({"version":"1.2.0",)" + fields + "}",                       // no params
        R"({"version":"1.2.0",)" + params + "}",                       // no fields
        "{" + params + "," + params + "," + fields + "}",               // params twice
        "{" + params + "," + fields + "," + fields + "}",               // fields twice
        R"({"params":[],)" + fields + "}",                              // params not an object
        R"({)" + params + R"(,"fields":"x"})",                          // fields not an object
        kFreshDocument + "trailing",
    };
    for (const auto& doc : invalid) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(plugin.load(doc), kResultFalse);
        EXPECT_EQ(plugin.state(), before);
    }
}

struct MemberCase {
    const char* document;
    const char* id;
    double plain;  // after the load
};

// Members that do not fit are skipped; everything the document omits keeps
// its value, and the load still succeeds.
TEST_F(Vst3State, MembersThatDoNotFitAreSkipped) {
    const MemberCase cases[] = {
        {R"({"params":{"thresh":{"f32":-100.0}},"fields":{}})", "thresh", -48.0},
        {R"({"params":{"thresh":{"bool":true}},"fields":{}})", "thresh", -30.0},
        {R"({"params":{"thresh":{"f32":"-6"}},"fields":{}})", "thresh", -30.0},
        {R"({"params":{"thresh":{"f32":-6.0,"bool":true}},"fields":{}})", "thresh", -30.0},
        {R"({"params":{"style":{"string":"loud"}},"fields":{}})", "style", 1.0},
        {R"({"params":{"style":{"i32":3}},"fields":{}})", "style", 3.0},
        {R"({"params":{"style":{"i32":9}},"fields":{}})", "style", 3.0},
        {R"({"params":{"style":{"string":"fet"}},"fields":{}})", "style", 3.0},
        {R"({"params":{"bypass":{"bool":true}},"fields":{}})", "bypass", 1.0},
        {R"({"params":{"bypass":{"i32":1}},"fields":{}})", "bypass", 0.0},
        {R"({"params":{"no_such":{"f32":1.0}},"fields":{}})", "thresh", -30.0},
        {R"({"version":"0.9","params":{},"fields":{"editor-state":"garbage"}})", "thresh", -30.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Plugin fresh(module);
        ASSERT_TRUE(fresh.ready());
        fresh.set_plain("thresh", -30.0);
        fresh.set_plain("style", 1.0);
        const std::string before = fresh.state();
        ASSERT_EQ(fresh.load(c.document), kResultOk);
        EXPECT_NEAR(fresh.plain(c.id), c.plain, 1e-4);
        // Nothing else moved: with the one member set back, the documents match.
        const std::string id = c.id;
        fresh.set_plain(id, id == "thresh" ? -30.0 : id == "style" ? 1.0 : 0.0);
        EXPECT_EQ(fresh.state(), before);
    }
}

TEST_F(Vst3State, RestoredWindowSizeTravelsInTheFields) {
    const std::string doc =
        fresh_with(R"("editor-state":"{\"size\":[880,500]}")", R"("editor-state":"{\"size\":[1200,700]}")");
    ASSERT_EQ(plugin.load(doc), kResultOk);
    EXPECT_EQ(plugin.state(), doc);
}

TEST_F(Vst3State, LoadWhileActiveKeepsProcessing) {
    ASSERT_EQ(plugin.setup_and_activate(), kResultOk);
    ASSERT_EQ(plugin.load(fresh_with(R"("bypass":{"bool":false})", R"("bypass":{"bool":true})")), kResultOk);
    BusAudio bus(2, 64);
    for (auto& channel : bus.samples)
        for (size_t i = 0; i < channel.size(); ++i) channel[i] = 0.5f * float(i % 7) - 1.0f;
    const auto original = bus.samples;
    ASSERT_EQ(run_block(*plugin.processor, 64, &bus, &bus), kResultOk);
    EXPECT_EQ(bus.samples, original);
}

// The controller is the component: the component state it is handed is
// already applied, and it keeps no state of its own.
TEST_F(Vst3State, ControllerStateCallsAreHarmless) {
    plugin.set_plain("thresh", -30.0);
    const std::string before = plugin.state();
    MemoryStream component_state(kFreshDocument);
    EXPECT_EQ(plugin.controller->setComponentState(&component_state), kResultOk);
    EXPECT_EQ(plugin.state(), before);

    MemoryStream controller_state;
    EXPECT_EQ(plugin.controller->getState(&controller_state), kResultOk);
    EXPECT_TRUE(controller_state.data.empty());
    MemoryStream garbage("whatever the host kept");
    EXPECT_EQ(plugin.controller->setState(&garbage), kResultOk);
    EXPECT_EQ(plugin.state(), before);
}

}  // namespace
