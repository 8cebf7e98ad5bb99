#include "comp_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace veltrano {
namespace {

fw::Param& by_id(CompParams& p, std::string_view id) {
    for (const auto& e : p.param_map())
        if (e.id == id) return *e.param;
    throw std::runtime_error("no parameter " + std::string(id));
}

TEST(CompParamsTest, DeclaresTwentyTwoParametersInHostOrder) {
    CompParams p;
    const char* const expected[] = {"style",  "stereo_mode", "sc_src", "split",  "loud_match", "sc_listen", "thresh",
                                    "ratio",  "knee",        "range",  "atk",    "hold",       "rel",       "auto_rel",
                                    "makeup", "auto_makeup", "mix",    "sc_hpf", "sc_lpf",     "all_btn",   "bypass",
                                    "hq"};
    ASSERT_EQ(p.param_map().size(), std::size(expected));
    std::set<uint32_t> host_ids;
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(p.param_map()[i].id, expected[i]);
        EXPECT_EQ(p.param_map()[i].group, "");
        host_ids.insert(p.param_map()[i].param->host_id());
    }
    EXPECT_EQ(host_ids.size(), std::size(expected)) << "host ids must be distinct";
}

TEST(CompParamsTest, HostIdIsTheBase31HashWithoutBit31) {
    EXPECT_EQ(fw::host_id_of(""), 0u);
    EXPECT_EQ(fw::host_id_of("a"), 97u);
    EXPECT_EQ(fw::host_id_of("ab"), 97u * 31u + 98u);
    uint32_t h = 0;
    for (char c : std::string_view("stereo_mode")) h = h * 31u + uint8_t(c);
    EXPECT_EQ(CompParams().stereo_mode.host_id(), h & 0x7FFFFFFFu);
}

TEST(CompParamsTest, FreshDefaultsAndTheirTexts) {
    CompParams p;
    struct Case {
        const char* id;
        float plain;
        float normalized;
        const char* text;
    } const cases[] = {
        {"style", 0, 0, "Clean"},          {"stereo_mode", 0, 0, "Stereo"},   {"sc_src", 0, 0, "Internal"},
        {"split", 0, 0, "Full"},           {"loud_match", 0, 0, "Off"},       {"thresh", -18, 0.625f, "-18.0 dB"},
        {"ratio", 4, -1, "4.0:1"},         {"knee", 6, 1.0f / 3, "6.0 dB"},   {"range", 36, 1, "36.0 dB"},
        {"atk", 10, -1, "10.0 ms"},        {"hold", 0, 0, "0 ms"},            {"rel", 120, -1, "120 ms"},
        {"makeup", 0, 1.0f / 3, "0.0 dB"}, {"mix", 1, 1, "100"},              {"sc_hpf", 20, 0, "20 Hz"},
        {"sc_lpf", 20000, 1, "20.0 kHz"},  {"bypass", 0, 0, "Off"},
    };
    for (const auto& c : cases) {
        fw::Param& param = by_id(p, c.id);
        EXPECT_EQ(param.plain(), c.plain) << c.id;
        EXPECT_EQ(param.default_plain(), c.plain) << c.id;
        if (c.normalized >= 0) {
            EXPECT_NEAR(param.normalized(), c.normalized, 1e-6f) << c.id;
        }
        EXPECT_EQ(param.format_with_unit(param.plain()), c.text) << c.id;
    }
    EXPECT_EQ(p.editor_state.size(), (WindowSize{880, 500}));
}

TEST(CompParamsTest, SkewedMappingsPutTravelAtTheLowEnd) {
    CompParams p;
    EXPECT_NEAR(p.hold.to_plain(0.5f), 15.625f, 1e-4f);
    EXPECT_NEAR(p.rel.to_plain(0.5f), 71.875f, 1e-4f);
    uint32_t bits;
    const float skew = p.ratio.spec().skew;
    std::memcpy(&bits, &skew, 4);
    EXPECT_EQ(bits, 0x3EB504F3u);
    EXPECT_NEAR(p.ratio.to_normalized(4.0f), std::pow(3.0f / 19.0f, skew), 1e-7f);
    for (float n : {0.0f, 0.1f, 0.37f, 0.9f, 1.0f}) EXPECT_NEAR(p.ratio.to_normalized(p.ratio.to_plain(n)), n, 1e-5f);
}

TEST(CompParamsTest, DisplayTexts) {
    CompParams p;
    struct Case {
        fw::Param* param;
        float plain;
        const char* text;
    } const cases[] = {
        {&p.thresh, -0.04f, "0.0 dB"}, {&p.hold, 0.4f, "0 ms"},       {&p.mix, 0.85f, "85"},
        {&p.sc_lpf, 2000, "2.0 kHz"},  {&p.sc_hpf, 300, "300 Hz"},    {&p.auto_rel, 1, "On"},
        {&p.style, 3, "FET"},          {&p.stereo_mode, 2, "Mid Only"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.param->format_with_unit(c.plain), c.text) << c.param->id();
}

TEST(CompParamsTest, TextEntry) {
    CompParams p;
    struct Case {
        fw::Param* param;
        const char* text;
        std::optional<float> value;
    } const cases[] = {
        {&p.thresh, " -12 dB ", -12.0f},    {&p.thresh, "-60", -48.0f},      {&p.thresh, "loud", std::nullopt},
        {&p.thresh, "-12dB", std::nullopt}, {&p.ratio, "8:1", 8.0f},         {&p.atk, "0.01 ms", 0.1f},
        {&p.mix, "85", 0.85f},              {&p.mix, "40%", 0.4f},           {&p.sc_lpf, "2.5 kHz", 2500.0f},
        {&p.sc_hpf, "90 Hz", 90.0f},        {&p.sc_hpf, "120", 120.0f},      {&p.style, "Opto", 2.0f},
        {&p.style, "opto", std::nullopt},   {&p.stereo_mode, " Dual Mono", 1.0f},
        // Numbers beyond any range clamp like others; words for infinity are no numbers.
        {&p.thresh, "1e400", 0.0f},         {&p.thresh, "-1e400 dB", -48.0f}, {&p.hold, "1e-400", 0.0f},
        {&p.hold, "5e-50 ms", 0.0f},        {&p.makeup, "-1e-400", 0.0f},    {&p.thresh, "inf", std::nullopt},
        {&p.thresh, "+inf", std::nullopt},  {&p.thresh, "-inf dB", std::nullopt}, {&p.thresh, "INF dB", std::nullopt},
        {&p.ratio, "Infinity", std::nullopt}, {&p.mix, "nan", std::nullopt}, {&p.thresh, "+-5", std::nullopt},
        {&p.sc_lpf, "inf kHz", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = c.param->parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.param->id() << " '" << c.text << "'";
        if (parsed) {
            EXPECT_NEAR(*parsed, *c.value, 1e-4f) << c.param->id() << " '" << c.text << "'";
        }
    }
}

TEST(CompParamsTest, SwitchTextEntryAcceptsOnlyWordsForOnAndOff) {
    CompParams p;
    for (const char* on : {"on", "ON", " True ", "yes", "YES", "1"}) EXPECT_EQ(p.bypass.parse(on), 1.0f) << on;
    for (const char* off : {"off", "Off", "FALSE", " no ", "No", "0"}) EXPECT_EQ(p.bypass.parse(off), 0.0f) << off;
    for (const char* other : {"", "nope", "2", "1.0", "y", "onn", "enabled", "o n"})
        EXPECT_EQ(p.auto_rel.parse(other), std::nullopt) << "'" << other << "'";
}

TEST(CompParamsTest, SteppedNormalizedValuesSnap) {
    CompParams p;
    p.style.set_normalized(0.5f);
    EXPECT_EQ(p.style.index(), 2u);
    p.style.set_normalized(0.49f);
    EXPECT_EQ(p.style.index(), 1u);
    EXPECT_NEAR(p.style.normalized(), 1.0f / 3.0f, 1e-6f);
    p.bypass.set_normalized(0.51f);
    EXPECT_TRUE(p.bypass.on());
    p.bypass.set_normalized(0.5f);
    EXPECT_FALSE(p.bypass.on());
}

// Every `stride`-th float of [min, max] in order, and max itself.
std::vector<float> floats_between(float min, float max, uint32_t stride) {
    // Bit patterns ordered like the values they hold: negatives mirrored below zero.
    const auto key = [](float v) {
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        return bits < 0 ? -int64_t(bits & 0x7FFFFFFF) : int64_t(bits);
    };
    const auto value = [](int64_t k) {
        const int32_t bits = k < 0 ? int32_t(uint32_t(-k) | 0x80000000u) : int32_t(k);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    };
    std::vector<float> result;
    for (int64_t k = key(min); k < key(max); k += stride) result.push_back(value(k));
    result.push_back(max);
    return result;
}

// A plain value converts to its normalized value and back exactly, across a
// sample of every binade of every range. Within about 1e-7 of 0 dB a
// double's steps near the top of the normalized scale are coarser than a
// float's, so there the parameter itself keeps a value set back to the
// normalized value it reports.
TEST(CompParamsTest, PlainValuesSurviveTheirNormalizedValuesExactly) {
    CompParams p;
    for (const fw::ParamEntry& entry : p.param_map()) {
        if (entry.param->kind() != fw::ParamKind::Float) continue;
        auto& param = static_cast<fw::FloatParam&>(*entry.param);
        SCOPED_TRACE(entry.id);
        size_t coarse = 0;
        for (const float v : floats_between(param.spec().min, param.spec().max, 4099)) {
            const float back = param.to_plain(param.to_normalized(v));
            if (back != v) {
                ASSERT_LT(std::fabs(v), 1e-7f) << v << " came back as " << back;
                ++coarse;
            }
            param.set_plain(v);
            param.set_normalized(param.normalized());
            ASSERT_EQ(param.plain(), v);
        }
        if (param.spec().min >= 0.0f) {
            EXPECT_EQ(coarse, 0u) << "no range that starts at or above 0 has coarse steps";
        }
    }
}

TEST(CompParamsTest, SmallStepsFromTheBottomOfASkewedRangeAddUp) {
    CompParams p;
    // The first hundredth of the release knob's travel holds only a few
    // plain values above 10 ms; a knob that moves on from the value it read
    // still gets through it.
    p.rel.set_normalized(0.0);
    for (int step = 1; step <= 20; ++step) p.rel.set_normalized(p.rel.normalized() + 0.0005);
    EXPECT_NEAR(p.rel.normalized(), 0.01, 1e-9);
    EXPECT_EQ(p.rel.to_plain(p.rel.normalized()), p.rel.plain());
    EXPECT_GT(p.rel.plain(), 10.0f);
}

TEST(CompParamsTest, PlainValuesStayInRange) {
    CompParams p;
    p.thresh.set_plain(-100.0f);
    EXPECT_EQ(p.thresh.plain(), -48.0f);
    EXPECT_EQ(p.thresh.normalized(), 0.0f);
    p.thresh.set_plain(NAN);
    EXPECT_EQ(p.thresh.plain(), -48.0f) << "NaN changes nothing";
    p.style.set_plain(9.0f);
    EXPECT_EQ(p.style.index(), 3u);
    p.ratio.set_plain(4.0f);
    EXPECT_EQ(p.ratio.plain(), 4.0f) << "a set plain value is kept exactly";
}

TEST(CompParamsTest, ModulationOnlyMovesTheSignalPathValue) {
    CompParams p;
    p.thresh.set_modulation(0.25f);
    EXPECT_EQ(p.thresh.plain(), -18.0f);
    EXPECT_NEAR(p.thresh.modulated_plain(), -6.0f, 1e-4f);
    p.thresh.set_modulation(1.0f);
    EXPECT_EQ(p.thresh.modulated_plain(), 0.0f) << "clamped at the top of the range";
}

TEST(CompParamsTest, EveryChangeOfEveryParameterCounts) {
    // The block loop reads the parameters again only when the count moved.
    CompParams p;
    for (const fw::ParamEntry& e : p.param_map()) {
        SCOPED_TRACE(e.id);
        fw::Param& param = *e.param;
        const auto counts = [&](auto change) {
            const uint32_t before = p.changes.load();
            change();
            return p.changes.load() != before;
        };
        EXPECT_TRUE(counts([&] { param.set_plain(param.plain() == 0.0f ? 1.0f : 0.0f); }));
        EXPECT_TRUE(counts([&] { param.set_normalized(param.normalized() < 0.5 ? 0.75 : 0.25); }));
        EXPECT_TRUE(counts([&] { param.set_modulation(0.1f); }));
        EXPECT_FALSE(counts([&] { param.set_plain(NAN); })) << "NaN changes nothing";
    }
    const uint32_t before = p.changes.load();
    p.mix.request_settle();
    EXPECT_NE(p.changes.load(), before) << "a settle request is a change too";
}

TEST(EditorWindowStateTest, SizeTextRoundTrips) {
    EditorWindowState s{kDefaultEditorSize};
    EXPECT_EQ(s.serialize(), R"({"size":[880,500]})");
    EXPECT_TRUE(s.deserialize(R"({"size":[1200,700]})"));
    EXPECT_EQ(s.size(), (WindowSize{1200, 700}));
    EXPECT_TRUE(s.deserialize(R"({"size":[16384,16384]})")) << "the largest window";
    EXPECT_EQ(s.size(), (WindowSize{16384, 16384}));
    ASSERT_TRUE(s.deserialize(R"({"size":[1200,700]})"));
    for (const char* bad : {"{}", "not json", R"({"size":[1]})", R"({"size":[-5,10]})", R"({"size":"big"})",
                            R"({"size":[16385,700]})", R"({"size":[1200,16385]})", R"({"size":[4294967295,700]})",
                            R"({"size":[1200,18446744073709551615]})"}) {
        EXPECT_FALSE(s.deserialize(bad)) << bad;
        EXPECT_EQ(s.size(), (WindowSize{1200, 700})) << bad;
    }
}

}  // namespace
}  // namespace veltrano
