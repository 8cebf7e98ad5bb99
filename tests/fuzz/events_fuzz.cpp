// Hostile event streams with audio through CLAP's process on the built
// plug-in: a random sample rate and block size at activation, then blocks of
// random length carrying parameter values and modulations with random ids,
// any value (NaN, infinities, huge) and any time (past the block too).
// Finite input gives finite output, parameters stay finite and in range, and
// process neither allocates nor locks.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "audio_thread_guard.h"
#include "clap_test_host.h"
#include "fuzz_check.h"

namespace {

constexpr int kMaxBlocks = 24;
constexpr size_t kMaxEventsPerBlock = 24;
constexpr float kMaxInput = 1000.0f;  // +60 dBFS: finite through any gain the plug-in can apply

double sample_rate(FuzzedDataProvider& in) {
    const double menu[] = {44100.0, 48000.0, 96000.0, 192000.0, 8000.0, 1.0, 0.0, -48000.0, 1e9,
                           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    return in.ConsumeBool() ? in.PickValueInArray(menu) : in.ConsumeFloatingPointInRange(1.0, 800000.0);
}

double any_value(FuzzedDataProvider& in) {
    const double menu[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300, 0.0, 1.0, -1.0,
                           std::numeric_limits<double>::denorm_min()};
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: return in.PickValueInArray(menu);
        case 1: return in.ConsumeProbability<double>();
        default: return in.ConsumeFloatingPoint<double>();
    }
}

uint32_t any_time(FuzzedDataProvider& in, uint32_t frames) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return in.ConsumeIntegralInRange<uint32_t>(0, frames ? frames - 1 : 0);
        case 1: return frames;
        case 2: return std::numeric_limits<uint32_t>::max();
        default: return in.ConsumeIntegral<uint32_t>();
    }
}

clap_id any_id(FuzzedDataProvider& in, const std::vector<clap_id>& ids) {
    return in.ConsumeIntegralInRange(0, 3) ? ids[in.ConsumeIntegralInRange<size_t>(0, ids.size() - 1)]
                                           : in.ConsumeIntegral<clap_id>();
}

void fill_events(FuzzedDataProvider& in, clap_test::InputEvents& events, uint32_t frames,
                 const std::vector<clap_id>& ids) {
    const size_t count = in.ConsumeIntegralInRange<size_t>(0, kMaxEventsPerBlock);
    for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const uint32_t time = any_time(in, frames);
        const clap_id id = any_id(in, ids);
        if (in.ConsumeBool())
            events.value(time, id, any_value(in));
        else
            events.mod(time, id, any_value(in));
    }
}

void fill_audio(FuzzedDataProvider& in, std::vector<std::vector<float>>& channels) {
    const bool silent = in.ConsumeIntegralInRange(0, 7) == 0;
    const float level = in.ConsumeFloatingPointInRange(0.0f, kMaxInput);
    uint32_t noise = in.ConsumeIntegral<uint32_t>();
    for (auto& channel : channels)
        for (float& sample : channel) {
            noise = noise * 1664525u + 1013904223u;
            sample = silent ? 0.0f : level * (float(noise >> 8) / float(1u << 23) - 1.0f);
        }
}

void check_output_finite(const clap_test::AudioBlock& block) {
    for (const auto& channel : block.output)
        for (const float sample : channel) FUZZ_CHECK(std::isfinite(sample), "finite input gives finite output");
}

void check_values_in_range(const clap_test::Instance& p) {
    for (uint32_t i = 0; i < p.params->count(p.plugin); ++i) {
        clap_param_info info{};
        p.params->get_info(p.plugin, i, &info);
        double value = NAN;
        p.params->get_value(p.plugin, info.id, &value);
        FUZZ_CHECK(std::isfinite(value) && value >= info.min_value && value <= info.max_value,
                   "parameters stay finite and in range");
    }
}

}  // namespace

// The trap must see what it is meant to catch, or its check could never fail.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::mutex mutex;
    test_support::AudioThreadGuard guard;
    delete new int(1);
    { const std::lock_guard lock(mutex); }
    FUZZ_CHECK(guard.allocations() == 1 && guard.locks() == 1, "the allocation and lock trap counts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    clap_test::Instance p;
    std::vector<clap_id> ids;
    for (uint32_t i = 0; i < p.params->count(p.plugin); ++i) {
        clap_param_info info{};
        p.params->get_info(p.plugin, i, &info);
        ids.push_back(info.id);
    }

    const uint32_t max_frames = in.ConsumeIntegralInRange<uint32_t>(1, clap_test::Instance::kMaxFrames);
    if (!p.plugin->activate(p.plugin, sample_rate(in), 1, max_frames)) return 0;
    FUZZ_CHECK(p.plugin->start_processing(p.plugin), "processing starts");

    for (int b = 0; b < kMaxBlocks && in.remaining_bytes() > 0; ++b) {
        const uint32_t frames = in.ConsumeIntegralInRange<uint32_t>(0, max_frames);
        clap_test::AudioBlock block(frames, 2, in.ConsumeBool() ? 2 : 0, in.ConsumeBool());
        fill_audio(in, block.input);
        fill_audio(in, block.sidechain);
        clap_test::InputEvents events;
        fill_events(in, events, frames, ids);
        clap_test::OutputEvents out;
        clap_process& process = block.process(events.list(), out.list());

        if (in.ConsumeIntegralInRange(0, 15) == 0) {
            p.params->flush(p.plugin, events.list(), out.list());  // a flush between blocks
        } else {
            size_t allocations = 0, locks = 0;
            {
                test_support::AudioThreadGuard guard;
                p.plugin->process(p.plugin, &process);
                allocations = guard.allocations();
                locks = guard.locks();
            }
            FUZZ_CHECK(allocations == 0 && locks == 0, "process neither allocates nor locks");
            check_output_finite(block);
        }
        check_values_in_range(p);
    }
    p.plugin->stop_processing(p.plugin);
    p.plugin->deactivate(p.plugin);
    return 0;
}
