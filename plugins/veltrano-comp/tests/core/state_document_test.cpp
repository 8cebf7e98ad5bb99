#include "state/state_document.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "audio_thread_guard.h"
#include "fresh_state_document.h"

#include "comp_params.h"

namespace veltrano {
namespace {

const std::string kFreshDocument(test_support::kFreshStateDocument);

std::string save(const CompParams& p) { return fw::write_state_document(p, "1.2.0").value(); }

// `doc` with the fresh document's "params" object replaced.
std::string with_params(std::string_view params_json) {
    return std::string(R"({"version":"1.2.0","params":)") + std::string(params_json) + R"(,"fields":{}})";
}

TEST(StateDocumentTest, FreshInstanceWritesTheExactDocument) {
    CompParams p;
    EXPECT_EQ(save(p), kFreshDocument);
    EXPECT_EQ(save(p), save(p));
}

TEST(StateDocumentTest, NumbersAreShortestRoundTripText) {
    EXPECT_EQ(fw::json_number(-18.0f), "-18.0");
    EXPECT_EQ(fw::json_number(20000.0f), "20000.0");
    EXPECT_EQ(fw::json_number(0.85f), "0.85");
    EXPECT_EQ(fw::json_number(0.35f), "0.35");
    EXPECT_EQ(fw::json_number(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(fw::json_number(2.5000005e-10f), "2.5000005e-10") << "exponent form where it is shorter";
    EXPECT_EQ(fw::json_number(-0.0000076293945f), "-7.6293945e-06");
    EXPECT_EQ(fw::json_number(1e5f), "1e+05") << "a whole number in exponent form gets no \".0\"";
    EXPECT_EQ(fw::json_number(NAN), "null");
    EXPECT_EQ(fw::json_string("a\"b\\\n"), R"("a\"b\\\n")");
}

// Every text reads back to the float it was written from, by the JSON
// grammar and by the document reader.
TEST(StateDocumentTest, NumberTextsReadBackExactly) {
    for (const float value : {2.5000005e-10f, -0.0000076293945f, 1e-45f, 3.4028235e38f, 119.99999f, 10.000001f,
                              std::nextafter(1000.0f, 0.0f), -std::nextafter(0.0f, 1.0f)}) {
        const std::string text = fw::json_number(value);
        float back = 0.0f;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_TRUE(result.ec == std::errc{} && result.ptr == text.data() + text.size()) << text;
        EXPECT_EQ(back, value) << text;
        EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    }
    CompParams a;
    a.hold.set_plain(2.5000005e-10f);
    a.makeup.set_plain(-0.0000076293945f);
    a.rel.set_plain(std::nextafter(1000.0f, 0.0f));
    // The one float whose text, read as a double first, rounds a second time
    // to the float beside it.
    a.thresh.set_plain(-0x1.5c87fap-84f);
    const std::string doc = save(a);
    EXPECT_NE(doc.find(R"("hold":{"f32":2.5000005e-10})"), std::string::npos) << doc;
    EXPECT_NE(doc.find(R"("makeup":{"f32":-7.6293945e-06})"), std::string::npos) << doc;
    CompParams b;
    ASSERT_TRUE(fw::read_state_document(b, doc));
    EXPECT_EQ(b.hold.plain(), a.hold.plain());
    EXPECT_EQ(b.makeup.plain(), a.makeup.plain());
    EXPECT_EQ(b.rel.plain(), a.rel.plain());
    EXPECT_EQ(b.thresh.plain(), a.thresh.plain());
    EXPECT_EQ(save(b), doc);
}

TEST(StateDocumentTest, RoundTripIsByteIdentical) {
    CompParams a;
    a.thresh.set_plain(-23.7f);
    a.ratio.set_plain(6.3f);
    a.mix.set_plain(0.85f);
    a.style.set_plain(3.0f);
    a.stereo_mode.set_plain(1.0f);
    a.bypass.set_plain(1.0f);
    a.editor_state.set_size({1200, 700});
    const std::string doc = save(a);
    CompParams b;
    ASSERT_TRUE(fw::read_state_document(b, doc));
    EXPECT_EQ(save(b), doc);
    EXPECT_EQ(b.editor_state.size(), (WindowSize{1200, 700}));
}

TEST(StateDocumentTest, LoadRulesPerMember) {
    struct Case {
        const char* what;
        const char* params;
        const char* id;
        float expected;
    } const cases[] = {
        {"unknown variant id keeps style", R"({"style":{"string":"tube"}})", "style", 1.0f},
        {"i32 selects a variant", R"({"style":{"i32":3}})", "style", 3.0f},
        {"i32 is clamped", R"({"style":{"i32":9}})", "style", 3.0f},
        {"negative i32 is clamped to the first", R"({"style":{"i32":-2}})", "style", 0.0f},
        {"i32 beyond int64 is clamped to the last", R"({"style":{"i32":18446744073709551615}})", "style", 3.0f},
        {"bool tag on a float is skipped", R"({"thresh":{"bool":true}})", "thresh", -30.0f},
        {"f32 is clamped into the range", R"({"thresh":{"f32":-100.0}})", "thresh", -48.0f},
        {"null f32 is skipped", R"({"thresh":{"f32":null}})", "thresh", -30.0f},
        {"two tags is no tagged value", R"({"thresh":{"f32":-3.0,"bool":true}})", "thresh", -30.0f},
        {"unknown ids are skipped", R"({"volume":{"f32":1.0},"thresh":{"f32":-6.0}})", "thresh", -6.0f},
        {"missing ids keep their values", R"({"knee":{"f32":3.0}})", "thresh", -30.0f},
        {"string tag on a bool is skipped", R"({"bypass":{"string":"on"}})", "bypass", 0.0f},
        {"bool sets a bool", R"({"bypass":{"bool":true}})", "bypass", 1.0f},
    };
    for (const auto& c : cases) {
        CompParams p;
        p.style.set_plain(1.0f);
        p.thresh.set_plain(-30.0f);
        ASSERT_TRUE(fw::read_state_document(p, with_params(c.params))) << c.what;
        fw::Param* param = nullptr;
        for (const auto& e : p.param_map())
            if (e.id == c.id) param = e.param;
        EXPECT_EQ(param->plain(), c.expected) << c.what;
    }
}

TEST(StateDocumentTest, MalformedDocumentsFailAndChangeNothing) {
    const std::string fresh(kFreshDocument);
    const char* const bad[] = {
        "",
        "not json",
        "[1,2]",
        R"({"version":"1.2.0","params":{"thresh":{"f32":-3.0}}})",                        // no fields
        R"({"version":"1.2.0","fields":{}})",                                             // no params
        R"({"params":{"thresh":{"f32":-3.0}},"params":{},"fields":{}})",                 // params twice
        R"({"params":{"thresh":{"f32":-3.0}},"fields":{},"fields":{}})",                 // fields twice
        R"({"params":[],"fields":{}})",                                                   // params not an object
        R"({"params":{"thresh":{"f32":-3.0}},"fields":"x"})",                            // fields not an object
        R"({"params":{"thresh":{"f32":-3.0}},"fields":{})",                              // truncated
    };
    for (const char* doc : bad) {
        CompParams p;
        p.thresh.set_plain(-30.0f);
        p.editor_state.set_size({1000, 600});
        const std::string before = save(p);
        EXPECT_FALSE(fw::read_state_document(p, doc)) << doc;
        EXPECT_EQ(save(p), before) << doc;
    }
}

TEST(StateDocumentTest, VersionIsOptionalAndFieldsOnlyTouchTheWindowSize) {
    CompParams p;
    ASSERT_TRUE(fw::read_state_document(
        p, R"({"params":{"thresh":{"f32":-3.0}},"fields":{"other":"x","editor-state":"{\"size\":[1200,700]}"}})"));
    EXPECT_EQ(p.thresh.plain(), -3.0f);
    EXPECT_EQ(p.editor_state.size(), (WindowSize{1200, 700}));
    ASSERT_TRUE(fw::read_state_document(p, R"({"params":{},"fields":{"editor-state":"{}"}})"));
    EXPECT_EQ(p.editor_state.size(), (WindowSize{1200, 700})) << "no size keeps the size";
    ASSERT_TRUE(fw::read_state_document(p, R"({"params":{},"fields":{"editor-state":"oops"}})"));
    EXPECT_EQ(p.editor_state.size(), (WindowSize{1200, 700}));
    ASSERT_TRUE(fw::read_state_document(p, R"({"params":{},"fields":{"editor-state":"{\"size\":[4000000000,700]}"}})"));
    EXPECT_EQ(p.editor_state.size(), (WindowSize{1200, 700})) << "a size beyond the largest window keeps the size";
}

// The editor's zoom rides with the size, written only when it is not 100 %,
// so a fresh document stays as it was and an older one opens unzoomed.
TEST(StateDocumentTest, EditorZoomIsSavedBesideTheSizeAndOlderDocumentsAreUnzoomed) {
    CompParams p;
    EXPECT_EQ(p.editor_state.serialize(), R"({"size":[880,500]})");
    p.editor_state.set_zoom_percent(150);
    EXPECT_EQ(p.editor_state.serialize(), R"({"size":[880,500],"zoom":150})");
    struct Case {
        const char* text;
        uint32_t zoom;
    };
    for (const Case& c : {Case{R"({"size":[1200,700],"zoom":125})", 125}, Case{R"({"size":[1200,700]})", 100},
                          Case{R"({"size":[1200,700],"zoom":9000})", 400}, Case{R"({"size":[1200,700],"zoom":10})", 50},
                          Case{R"({"size":[1200,700],"zoom":"big"})", 100}}) {
        p.editor_state.set_zoom_percent(200);
        ASSERT_TRUE(p.editor_state.deserialize(c.text)) << c.text;
        EXPECT_EQ(p.editor_state.zoom_percent(), c.zoom) << c.text;
    }
    p.editor_state.set_zoom_percent(200);
    EXPECT_FALSE(p.editor_state.deserialize(R"({"zoom":125})"));
    EXPECT_EQ(p.editor_state.zoom_percent(), 200u) << "a text without a size changes nothing";
}

TEST(StateDocumentTest, LoadWithAKnownRateSkipsTheRamp) {
    CompParams p;
    fw::settle_smoothers(p, 48000.0f);
    ASSERT_TRUE(fw::read_state_document(p, with_params(R"({"thresh":{"f32":-40.0}})"), {.settle_smoothers = true}));
    p.thresh.begin_block();
    EXPECT_EQ(p.thresh.next_smoothed(), -40.0f);

    ASSERT_TRUE(fw::read_state_document(p, with_params(R"({"thresh":{"f32":-10.0}})")));
    p.thresh.begin_block();
    EXPECT_GT(p.thresh.next_smoothed(), -40.0f);
    EXPECT_LT(p.thresh.next_smoothed(), -39.0f) << "without the option the value ramps";
}

// Documents shaped to be costly: deep, wide, or as large as a host may hand
// over. Each is loaded or refused by its structure alone, and the heap a load
// holds stays within a small multiple of the document itself.
constexpr size_t kLargestDocument = size_t(16) << 20;

std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Arrays nested `levels` deep as the value of a skipped top-level member:
// with the top-level object that makes levels + 1.
std::string nested_member(size_t levels) {
    return R"({"params":{"thresh":{"f32":-3.0}},"fields":{},"extra":)" + repeat("[", levels) + repeat("]", levels) +
           "}";
}

// The fresh document with a member holding `count` copies of `element` in an array.
std::string with_wide_member(std::string_view element, size_t count) {
    std::string doc(kFreshDocument);
    doc.pop_back();
    return doc + R"(,"wide":[)" + repeat(std::string(element) + ",", count - 1) + std::string(element) + "]}";
}

size_t fill_count(std::string_view element) { return (kLargestDocument - kFreshDocument.size() - 16) / (element.size() + 1); }

struct LoadOutcome {
    bool loaded;
    float thresh;
    WindowSize size;
    size_t peak_bytes;
};

LoadOutcome load(const std::string& doc) {
    CompParams p;
    p.thresh.set_plain(-30.0f);
    bool loaded = false;
    size_t peak = 0;
    {
        test_support::HeapPeakScope heap;
        loaded = fw::read_state_document(p, doc);
        peak = heap.peak_bytes();
    }
    return {loaded, p.thresh.plain(), p.editor_state.size(), peak};
}

TEST(StateDocumentLimitsTest, NestingDeeperThanSixtyFourLevelsIsRefused) {
    struct Case {
        const char* what;
        std::string doc;
        bool loads;
    } const cases[] = {
        {"64 levels", nested_member(63), true},
        {"65 levels", nested_member(64), false},
        {"deep nesting inside a tagged value",
         R"({"params":{"thresh":{"f32":)" + repeat("[", 70) + repeat("]", 70) + R"(}},"fields":{}})", false},
        {"16 MiB of balanced nesting", nested_member(kLargestDocument / 2 - 64), false},
        {"16 MiB of unclosed arrays", R"({"params":{},"fields":{},"x":)" + repeat("[", kLargestDocument - 32), false},
    };
    for (const auto& c : cases) {
        const LoadOutcome out = load(c.doc);
        EXPECT_EQ(out.loaded, c.loads) << c.what;
        EXPECT_EQ(out.thresh, c.loads ? -3.0f : -30.0f) << c.what;
        EXPECT_LT(out.peak_bytes, size_t(1) << 20) << c.what;
    }
}

TEST(StateDocumentLimitsTest, WideDocumentsUpToTheLargestLoadInBoundedMemory) {
    const std::string many_unknown_ids = R"({"params":{)" + repeat(R"("volume":{"f32":1.0},)", 200000) +
                                         R"("thresh":{"f32":-6.0}},"fields":{}})";
    const std::string one_id_many_times = R"({"params":{)" + repeat(R"("thresh":{"f32":-1.0},)", 200000) +
                                          R"("thresh":{"f32":-7.0}},"fields":{}})";
    const std::string many_fields = R"({"params":{},"fields":{)" + repeat(R"("other":"x",)", 200000) +
                                    R"("editor-state":"{\"size\":[1200,700]}"}})";
    const std::string huge_editor_state = R"({"params":{},"fields":{"editor-state":"{\"size\":[1200,700],\"x\":\")" +
                                          repeat("y", kLargestDocument - 128) + R"(\"}"}})";
    const std::string deep_editor_state = R"({"params":{},"fields":{"editor-state":"{\"size\":[1200,700],\"x\":)" +
                                          repeat("[", 100) + repeat("]", 100) + R"(}"}})";
    struct Case {
        const char* what;
        const std::string& doc;
        float thresh;
        WindowSize size;
    } const cases[] = {
        {"an array of empty objects", with_wide_member("{}", fill_count("{}")), -18.0f, {880, 500}},
        {"an array of empty arrays", with_wide_member("[]", fill_count("[]")), -18.0f, {880, 500}},
        {"an array of tagged values", with_wide_member(R"({"f32":1.0})", fill_count(R"({"f32":1.0})")), -18.0f,
         {880, 500}},
        {"200000 unknown ids", many_unknown_ids, -6.0f, {880, 500}},
        {"one id 200001 times: the last counts", one_id_many_times, -7.0f, {880, 500}},
        {"200000 unknown fields", many_fields, -30.0f, {1200, 700}},
        {"an editor state as large as the document", huge_editor_state, -30.0f, {1200, 700}},
        {"an editor state nested too deep keeps the size", deep_editor_state, -30.0f, {880, 500}},
    };
    for (const auto& c : cases) {
        ASSERT_LE(c.doc.size(), kLargestDocument) << c.what;
        const LoadOutcome out = load(c.doc);
        EXPECT_TRUE(out.loaded) << c.what;
        EXPECT_EQ(out.thresh, c.thresh) << c.what;
        EXPECT_EQ(out.size, c.size) << c.what;
        EXPECT_LT(out.peak_bytes, 6 * c.doc.size() + (size_t(1) << 20)) << c.what;
    }
}

}  // namespace
}  // namespace veltrano
