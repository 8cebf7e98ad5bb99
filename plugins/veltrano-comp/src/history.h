#pragma once
// What the audio thread publishes for the editor: three peak meter cells and a
// scrolling history of one point per process call. One writer, any number of
// readers, relaxed atomics only.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace veltrano {

inline constexpr size_t kHistoryLength = 240;
inline constexpr float kFloorDb = -60.0f;

struct Meters {
    std::atomic<float> input_meter{kFloorDb};   // dB peak, -60..+6
    std::atomic<float> output_meter{kFloorDb};  // dB peak, -60..+6
    std::atomic<float> gr_meter{0.0f};          // dB reduction, -36..0
};

struct MeterReadings {
    float input_db;
    float output_db;
    float gr_db;
};

using HistoryRows = std::array<std::array<float, kHistoryLength>, 3>;

class GrHistory {
public:
    GrHistory();

    std::array<std::atomic<float>, kHistoryLength> input_db;
    std::array<std::atomic<float>, kHistoryLength> output_db;
    std::array<std::atomic<float>, kHistoryLength> gr_db;
    std::atomic<uint64_t> write_count{0};

    // Oldest point first: row 0 input, row 1 output, row 2 reduction.
    void snapshot(HistoryRows& rows) const;
};

// Writer side, once at the end of every process call. Peaks are linear
// magnitudes, gr_min the block's deepest reduction in dB.
void publish_block(GrHistory& history, Meters& meters, float in_peak, float out_peak, float gr_min,
                   uint32_t frames);

MeterReadings read_meters(const Meters& meters);

// What an editor apart from the processor needs to show the same: the meters
// and the history points written since the last record, the newest
// kRecordPoints of them when more were written.
inline constexpr uint32_t kRecordPoints = 16;
struct DisplayRecord {
    uint32_t point_count;
    MeterReadings meters;
    std::array<MeterReadings, kRecordPoints> points;  // oldest first: input, output, reduction
};

// Audio thread: the record of the points after `sent`, which it then
// advances; 0 bytes when `out` cannot hold a record.
size_t write_display_record(const GrHistory& history, const Meters& meters, uint64_t& sent,
                            std::span<std::byte> out);
// Editor side: shows a record; one of another size or with values out of
// their ranges changes nothing.
void apply_display_record(GrHistory& history, Meters& meters, std::span<const std::byte> record);

}  // namespace veltrano
