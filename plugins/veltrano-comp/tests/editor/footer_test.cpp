#include <cmath>

#include "comp_editor_fixture.h"
#include "editor/theme.h"

namespace veltrano::editor {
namespace {

using Footer = CompEditorFixture;

constexpr ImU32 kFooterGrey = rgb(145, 152, 165);

TEST_F(Footer, ReadoutTextAndColourFollowTheUnroundedReading) {
    struct Case {
        float gr_db;
        const char* text;  // null: any text
        ImU32 colour;
    };
    const Case cases[] = {
        {-3.5f, "GR: -3.5 dB", kAlertRed},   {0.0f, "GR: 0.0 dB", kFooterGrey},
        {-0.2f, "GR: -0.2 dB", kFooterGrey}, {-0.24f, "GR: -0.2 dB", kAlertRed},
        {-0.03f, "GR: -0.0 dB", kFooterGrey}, {NAN, nullptr, kFooterGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gr_db);
        plugin.meters->gr_meter.store(c.gr_db);
        frame();
        std::vector<DrawnItem> footer;
        for (const DrawnItem& item : trace) {
            if (item.min.y >= 500.0f - 24.0f) footer.push_back(item);
        }
        ASSERT_EQ(3u, footer.size());
        EXPECT_EQ("Zero Latency", footer[0].text);
        EXPECT_EQ("Lookahead: Off", footer[1].text);
        EXPECT_EQ(kFooterGrey, footer[0].text_colour);
        EXPECT_EQ(kFooterGrey, footer[1].text_colour);
        if (c.text) {
            EXPECT_EQ(c.text, footer[2].text);
        }
        EXPECT_EQ(c.colour, footer[2].text_colour);
    }
}

TEST_F(Footer, HqStandsBesideZeroLatencyWhileItIsOn) {
    for (bool hq : {false, true}) {
        SCOPED_TRACE(hq);
        plugin.params_handle->hq.set_plain(hq ? 1.0f : 0.0f);
        frame();
        std::vector<std::string> texts;
        for (const DrawnItem& item : trace)
            if (item.min.y >= 500.0f - 24.0f) texts.push_back(item.text);
        const std::vector<std::string> plain{"Zero Latency", "Lookahead: Off", "GR: 0.0 dB"};
        const std::vector<std::string> with_hq{"Zero Latency", "HQ", "Lookahead: Off", "GR: 0.0 dB"};
        EXPECT_EQ(texts, hq ? with_hq : plain);
    }
}

TEST_F(Footer, TextsAreCentredWithSeparatorsBetweenThem) {
    ImDrawData& data = frame();
    const float centre_y = 500.0f - 12.0f;
    const DrawnItem zero = must_find(ItemKind::Label, "Zero Latency");
    const DrawnItem lookahead = must_find(ItemKind::Label, "Lookahead: Off");
    EXPECT_FLOAT_EQ(12.0f, zero.min.x);
    for (const char* text : {"Zero Latency", "Lookahead: Off", "GR: 0.0 dB"})
        EXPECT_NEAR(centre_y, centre(must_find(ItemKind::Label, text)).y, 0.5f) << text;
    // Item spacing, the separator's 6 points, item spacing again.
    EXPECT_FLOAT_EQ(zero.max.x + 8.0f + 6.0f + 8.0f, lookahead.min.x);
    // A vertical stroke after each text, across the row's 20 points.
    for (float item_right : {zero.max.x, lookahead.max.x}) {
        const float x = item_right + 8.0f + 3.0f;
        ColourBounds line;
        for (int l = 0; l < data.CmdListsCount; ++l) {
            const ColourBounds b = bounds_where(*data.CmdLists[l], [x](const ImDrawVert& v) {
                return v.col == kSeparatorStroke && std::fabs(v.pos.x - x) <= 1.5f && v.pos.y > 477.0f;
            });
            if (b.vertices > 0) line = b;
        }
        ASSERT_GT(line.vertices, 0) << "no separator at x " << x;
        EXPECT_NEAR(478.0f, line.min.y, 1.0f);
        EXPECT_NEAR(498.0f, line.max.y, 1.0f);
    }
}

}  // namespace
}  // namespace veltrano::editor
