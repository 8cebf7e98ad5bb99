#include "history.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veltrano {
namespace {

struct HistoryFixture : ::testing::Test {
    GrHistory history;
    Meters meters;
    HistoryRows rows;

    void publish(float in_peak, float out_peak, float gr, uint32_t frames = 64) {
        publish_block(history, meters, in_peak, out_peak, gr, frames);
    }
};

TEST_F(HistoryFixture, FreshSnapshotIsIdle) {
    history.snapshot(rows);
    for (size_t j = 0; j < kHistoryLength; ++j) {
        EXPECT_EQ(rows[0][j], -60.0f);
        EXPECT_EQ(rows[1][j], -60.0f);
        EXPECT_EQ(rows[2][j], 0.0f);
    }
    const auto m = read_meters(meters);
    EXPECT_EQ(m.input_db, -60.0f);
    EXPECT_EQ(m.output_db, -60.0f);
    EXPECT_EQ(m.gr_db, 0.0f);
}

TEST_F(HistoryFixture, NewestPointsSitAtTheEndInOrder) {
    for (int k = 1; k <= 5; ++k) publish(0.5f, 0.5f, -float(k));
    history.snapshot(rows);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(rows[2][kHistoryLength - 6 + k], -float(k));
    EXPECT_EQ(rows[2][kHistoryLength - 6], 0.0f) << "unwritten slots keep their idle value";

    for (int k = 6; k <= 300; ++k) publish(0.5f, 0.5f, -float(k % 50));
    history.snapshot(rows);
    EXPECT_EQ(history.write_count.load(), 300u);
    for (size_t j = 0; j < kHistoryLength; ++j) EXPECT_EQ(rows[2][j], -float((61 + j) % 50)) << j;
}

TEST_F(HistoryFixture, LevelsAreClampedAndEmptyBlocksRecordIdle) {
    publish(4.0f, 0.0f, -50.0f);
    publish(0.3f, 0.3f, -3.0f, 0);
    history.snapshot(rows);
    EXPECT_EQ(rows[0][238], 6.0f);
    EXPECT_EQ(rows[1][238], -60.0f);
    EXPECT_EQ(rows[2][238], -50.0f) << "the history keeps the raw reduction";
    EXPECT_EQ(rows[0][239], -60.0f);
    EXPECT_EQ(rows[1][239], -60.0f);
    EXPECT_EQ(rows[2][239], 0.0f);
}

TEST_F(HistoryFixture, MetersJumpAndFallBackByFixedSteps) {
    publish(4.0f, 4.0f, -50.0f);
    EXPECT_EQ(meters.input_meter.load(), 6.0f);
    EXPECT_EQ(meters.gr_meter.load(), -36.0f) << "the reduction meter stops at -36";
    int peak_calls = 0, gr_calls = 0;
    while (meters.input_meter.load() > -60.0f) {
        publish(0.0f, 0.0f, 0.0f);
        ++peak_calls;
        if (meters.gr_meter.load() < 0.0f) gr_calls = peak_calls + 1;
    }
    EXPECT_EQ(peak_calls, 44);
    EXPECT_EQ(gr_calls, 30);
}

TEST_F(HistoryFixture, PeaksAreShownInDecibels) {
    for (const float peak : {1.0f, 0.5f, 0.1f, 0.0316f, 0.00101f, 1.9f}) {
        publish(peak, peak, 0.0f);
        history.snapshot(rows);
        const double expected = 20.0 * std::log10(double(peak));
        EXPECT_NEAR(rows[0][kHistoryLength - 1], expected, 1e-4) << peak;
        EXPECT_NEAR(rows[1][kHistoryLength - 1], expected, 1e-4) << peak;
    }
}

TEST_F(HistoryFixture, NanMeterCellsRecover) {
    meters.input_meter.store(NAN);
    meters.gr_meter.store(NAN);
    publish(1.0f, 1.0f, -4.0f);
    EXPECT_EQ(meters.input_meter.load(), 0.0f);
    EXPECT_EQ(meters.gr_meter.load(), -4.0f);
}

}  // namespace
}  // namespace veltrano
