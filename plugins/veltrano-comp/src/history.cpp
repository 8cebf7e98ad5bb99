#include "history.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltrano {
namespace {

constexpr float kCeilingDb = 6.0f;
constexpr float kEmptyBlockDb = -100.0f;
constexpr float kPeakFloor = 1e-5f;
constexpr float kPeakFallDb = 1.5f;   // per process call
constexpr float kGrReturnDb = 1.2f;   // per process call
constexpr float kGrMeterFloorDb = -36.0f;
constexpr float kDeepestReductionDb = -60.0f;  // the engine's own limit

constexpr auto relaxed = std::memory_order_relaxed;

// Decibels from the natural logarithm: the C library's log10f is several
// times slower than its logf, and each process call takes two.
float peak_db(float peak) {
    constexpr float kDbPerNeper = 8.68588963806503655f;  // 20 / ln 10
    return kDbPerNeper * std::log(std::max(peak, kPeakFloor));
}

// Jumps to a new peak at once and falls back by a fixed step otherwise.
void fall_towards(std::atomic<float>& cell, float level_db) {
    const float old = cell.load(relaxed);
    cell.store(std::isnan(old) ? level_db : std::max(level_db, old - kPeakFallDb), relaxed);
}

void append_point(GrHistory& history, float in_db, float out_db, float gr_db) {
    const size_t i = history.write_count.load(relaxed) % kHistoryLength;
    history.input_db[i].store(in_db, relaxed);
    history.output_db[i].store(out_db, relaxed);
    history.gr_db[i].store(gr_db, relaxed);
    history.write_count.store(history.write_count.load(relaxed) + 1, relaxed);
}

bool finite(const MeterReadings& m) {
    return std::isfinite(m.input_db) && std::isfinite(m.output_db) && std::isfinite(m.gr_db);
}

// Into the ranges the writer keeps its values in; a block's reduction may go
// deeper than the reduction meter.
MeterReadings clamped(const MeterReadings& m, float gr_floor) {
    return {std::clamp(m.input_db, kFloorDb, kCeilingDb), std::clamp(m.output_db, kFloorDb, kCeilingDb),
            std::clamp(m.gr_db, gr_floor, 0.0f)};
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
        in_db = peak_db(in_peak);
        out_db = peak_db(out_peak);
    }
    in_db = std::min(kCeilingDb, std::max(kFloorDb, in_db));
    out_db = std::min(kCeilingDb, std::max(kFloorDb, out_db));

    fall_towards(meters.input_meter, in_db);
    fall_towards(meters.output_meter, out_db);
    const float old_gr = meters.gr_meter.load(relaxed);
    const float gr = std::isnan(old_gr) ? gr_min : std::min(gr_min, old_gr + kGrReturnDb);
    meters.gr_meter.store(std::min(0.0f, std::max(kGrMeterFloorDb, gr)), relaxed);

    append_point(history, in_db, out_db, gr_min);
}

MeterReadings read_meters(const Meters& meters) {
    return {meters.input_meter.load(relaxed), meters.output_meter.load(relaxed), meters.gr_meter.load(relaxed)};
}

size_t write_display_record(const GrHistory& history, const Meters& meters, uint64_t& sent,
                            std::span<std::byte> out) {
    if (out.size() < sizeof(DisplayRecord)) return 0;
    const uint64_t count = history.write_count.load(relaxed);
    DisplayRecord record{};
    record.point_count = uint32_t(std::min<uint64_t>(count - sent, kRecordPoints));
    record.meters = read_meters(meters);
    for (uint32_t j = 0; j < record.point_count; ++j) {
        const size_t k = (count - record.point_count + j) % kHistoryLength;
        record.points[j] = {history.input_db[k].load(relaxed), history.output_db[k].load(relaxed),
                            history.gr_db[k].load(relaxed)};
    }
    sent = count;
    std::memcpy(out.data(), &record, sizeof record);
    return sizeof record;
}

void apply_display_record(GrHistory& history, Meters& meters, std::span<const std::byte> bytes) {
    DisplayRecord record;
    if (bytes.size() != sizeof record) return;
    std::memcpy(&record, bytes.data(), sizeof record);
    if (record.point_count > kRecordPoints || !finite(record.meters)) return;
    const auto points = std::span(record.points).first(record.point_count);
    if (!std::ranges::all_of(points, finite)) return;
    for (const MeterReadings& point : points) {
        const MeterReadings p = clamped(point, kDeepestReductionDb);
        append_point(history, p.input_db, p.output_db, p.gr_db);
    }
    const MeterReadings m = clamped(record.meters, kGrMeterFloorDb);
    meters.input_meter.store(m.input_db, relaxed);
    meters.output_meter.store(m.output_db, relaxed);
    meters.gr_meter.store(m.gr_db, relaxed);
}

}  // namespace veltrano
