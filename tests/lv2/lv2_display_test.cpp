// The display port: each run sends the meters and the history points of its
// process calls as one atom:Chunk, for an editor without instance access.

#include <cmath>
#include <cstring>

#include <lv2/atom/util.h>

#include "history.h"
#include "lv2_host.h"

namespace lv2_test {
namespace {

using veltrano::DisplayRecord;

constexpr uint32_t kBlock = 256;

LV2_URID urid(const char* uri) { return UridMap::instance().map(uri); }

// The records the last run wrote, checking the sequence's shape on the way.
std::vector<DisplayRecord> records_of(const Host& host) {
    const LV2_Atom_Sequence& sequence = host.display();
    EXPECT_EQ(sequence.atom.type, urid(LV2_ATOM__Sequence));
    std::vector<DisplayRecord> records;
    LV2_ATOM_SEQUENCE_FOREACH(&sequence, event) {
        EXPECT_EQ(event->body.type, urid(LV2_ATOM__Chunk));
        EXPECT_EQ(event->body.size, sizeof(DisplayRecord));
        if (event->body.size != sizeof(DisplayRecord)) continue;
        DisplayRecord record;
        std::memcpy(&record, LV2_ATOM_BODY_CONST(&event->body), sizeof record);
        records.push_back(record);
    }
    return records;
}

// A run of `frames` with a constant level on both main inputs.
void run_at(Host& host, float level, uint32_t frames) {
    std::fill_n(host.buffer("in_l").begin(), frames, level);
    std::fill_n(host.buffer("in_r").begin(), frames, -level);
    host.run(frames);
}

TEST(Lv2Display, EachRunSendsItsMetersAndHistoryPoints) {
    Host host;
    host.activate();
    const float level_db = 20.0f * std::log10(0.5f);

    run_at(host, 0.5f, kBlock);
    auto records = records_of(host);
    ASSERT_EQ(records.size(), 1u);
    DisplayRecord r = records[0];
    ASSERT_EQ(r.point_count, 1u);
    EXPECT_NEAR(r.points[0].input_db, level_db, 1e-4);
    EXPECT_LT(r.points[0].gr_db, 0.0f) << "-6 dBFS is above the default threshold";
    EXPECT_LT(r.points[0].output_db, level_db);
    EXPECT_NEAR(r.meters.input_db, level_db, 1e-4);
    EXPECT_EQ(r.meters.gr_db, r.points[0].gr_db);

    run_at(host, 0.0f, kBlock);
    r = records_of(host).at(0);
    ASSERT_EQ(r.point_count, 1u) << "only the points since the last record";
    EXPECT_EQ(r.points[0].input_db, -60.0f);
    EXPECT_NEAR(r.meters.input_db, level_db - 1.5f, 1e-4) << "the meter falls back from its peak";

    // Buffers shared across channels run in pieces: one point per piece.
    host.share("in_l", "out_r");
    run_at(host, 0.5f, 3000);
    r = records_of(host).at(0);
    EXPECT_EQ(r.point_count, 3u);
    host.reconnect("in_l");

    host.run(0);
    r = records_of(host).at(0);
    ASSERT_EQ(r.point_count, 1u);
    EXPECT_EQ(r.points[0].gr_db, 0.0f) << "an empty block reduces nothing";
}

TEST(Lv2Display, TooLittleRoomSendsNothingAndTheNextRecordCatchesUp) {
    Host host;
    host.activate();
    host.set_display_room(sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + sizeof(DisplayRecord) - 1);
    run_at(host, 0.5f, kBlock);
    EXPECT_EQ(host.display().atom.size, sizeof(LV2_Atom_Sequence_Body)) << "an empty sequence";
    EXPECT_TRUE(records_of(host).empty());

    host.set_display_room(sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + sizeof(DisplayRecord));
    run_at(host, 0.0f, kBlock);
    const auto records = records_of(host);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].point_count, 2u);
    EXPECT_GT(records[0].points[0].input_db, records[0].points[1].input_db) << "oldest first";

    // A long silence between records sends its newest points.
    for (int i = 0; i < 40; ++i) {
        host.set_display_room(0);
        run_at(host, 0.0f, kBlock);
    }
    host.set_display_room(4096);
    run_at(host, 0.0f, kBlock);
    EXPECT_EQ(records_of(host).at(0).point_count, veltrano::kRecordPoints);
}

TEST(Lv2Display, InactiveOrUnconnectedItStaysSafe) {
    Host inactive;
    run_at(inactive, 0.5f, kBlock);
    EXPECT_EQ(inactive.display().atom.size, sizeof(LV2_Atom_Sequence_Body)) << "an empty sequence";

    Host unconnected;
    unconnected.disconnect("display");
    unconnected.activate();
    run_at(unconnected, 0.5f, kBlock);
    EXPECT_NE(unconnected.buffer("out_l")[kBlock - 1], 0.0f) << "the audio still runs";
}

}  // namespace
}  // namespace lv2_test
