#include "history.h"

#include <algorithm>
#include <cmath>

namespace veltrano {
namespace {

constexpr float kCeilingDb = 6.0f;
constexpr float kEmptyBlockDb = -100.0f;
constexpr float kPeakFloor = 1e-5f;
constexpr float kPeakFallDb = 1.5f;   // per process call
constexpr float kGrReturnDb = 1.2f;   // per process call
constexpr float kGrMeterFloorDb = -36.0f;

constexpr auto relaxed = std::memory_order_relaxed;

// Jumps to a new peak at once and falls back by a fixed step otherwise.
void fall_towards(std::atomic<float>& cell, float level_db) {
    const float old = cell.load(relaxed);
    cell.store(std::isnan(old) ? level_db : std::max(level_db, old - kPeakFallDb), relaxed);
}

}  // namespace

GrHistory::GrHistory() {
    for (size_t i = 0; i < kHistoryLength; ++i) {
        input_db[i].store(kFloorDb, relaxed);
        output_db[i].store(kFloorDb, relaxed);
        gr_db[i].store(0.0f, relaxed);
    }
}

void GrHistory::snapshot(HistoryRows& rows) const {
    const uint64_t count = write_count.load(relaxed);
    for (size_t j = 0; j < kHistoryLength; ++j) {
        const size_t k = (count + j) % kHistoryLength;
        rows[0][j] = input_db[k].load(relaxed);
        rows[1][j] = output_db[k].load(relaxed);
        rows[2][j] = gr_db[k].load(relaxed);
    }
}

void publish_block(GrHistory& history, Meters& meters, float in_peak, float out_peak, float gr_min,
                   uint32_t frames) {
    float in_db = kEmptyBlockDb, out_db = kEmptyBlockDb;
    if (frames == 0) {
        gr_min = 0.0f;
    } else {
        in_db = 20.0f * std::log10(std::max(in_peak, kPeakFloor));
        out_db = 20.0f * std::log10(std::max(out_peak, kPeakFloor));
    }
    in_db = std::min(kCeilingDb, std::max(kFloorDb, in_db));
    out_db = std::min(kCeilingDb, std::max(kFloorDb, out_db));

    fall_towards(meters.input_meter, in_db);
    fall_towards(meters.output_meter, out_db);
    const float old_gr = meters.gr_meter.load(relaxed);
    const float gr = std::isnan(old_gr) ? gr_min : std::min(gr_min, old_gr + kGrReturnDb);
    meters.gr_meter.store(std::min(0.0f, std::max(kGrMeterFloorDb, gr)), relaxed);

    const size_t i = history.write_count.load(relaxed) % kHistoryLength;
    history.input_db[i].store(in_db, relaxed);
    history.output_db[i].store(out_db, relaxed);
    history.gr_db[i].store(gr_min, relaxed);
    history.write_count.store(history.write_count.load(relaxed) + 1, relaxed);
}

MeterReadings read_meters(const Meters& meters) {
    return {meters.input_meter.load(relaxed), meters.output_meter.load(relaxed), meters.gr_meter.load(relaxed)};
}

}  // namespace veltrano
