// Hostile event streams with audio through the built plug-in's process, in
// CLAP or VST3 (the first byte picks): a random sample rate and block size
// at activation, then blocks of random length carrying parameter changes
// (CLAP values and modulations, VST3 queues) with random ids, any value (NaN,
// infinities, huge) and any time or offset (past the block, negative).
// Finite input gives finite output, parameters stay finite and in range, and
// process neither allocates nor locks.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "audio_thread_guard.h"
#include "clap_test_host.h"
#include "fuzz_check.h"
#include "vst3_test_host.h"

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

int32_t any_offset(FuzzedDataProvider& in, uint32_t frames) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return int32_t(in.ConsumeIntegralInRange<uint32_t>(0, frames ? frames - 1 : 0));
        case 1: return int32_t(frames);
        case 2: return in.PickValueInArray({std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -1});
        default: return in.ConsumeIntegral<int32_t>();
    }
}

// A declared id most of the time, any id otherwise.
uint32_t any_id(FuzzedDataProvider& in, const std::vector<uint32_t>& ids) {
    return in.ConsumeIntegralInRange(0, 3) ? ids[in.ConsumeIntegralInRange<size_t>(0, ids.size() - 1)]
                                           : in.ConsumeIntegral<uint32_t>();
}

void fill_events(FuzzedDataProvider& in, clap_test::InputEvents& events, uint32_t frames,
                 const std::vector<uint32_t>& ids) {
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

void fill_changes(FuzzedDataProvider& in, vst3_test::ParamChanges& changes, uint32_t frames,
                  const std::vector<uint32_t>& ids) {
    const size_t queues = in.ConsumeIntegralInRange<size_t>(0, kMaxEventsPerBlock / 2);
    for (size_t q = 0; q < queues && in.remaining_bytes() > 0; ++q) {
        std::vector<std::pair<vst3::int32, double>> points(in.ConsumeIntegralInRange<size_t>(0, 4));
        for (auto& [offset, value] : points) {
            offset = any_offset(in, frames);
            value = any_value(in);
        }
        changes.add(any_id(in, ids), std::move(points));
    }
}

void check_output_finite(const std::vector<std::vector<float>>& output) {
    for (const auto& channel : output)
        for (const float sample : channel) FUZZ_CHECK(std::isfinite(sample), "finite input gives finite output");
}

// Runs `process` under the trap.
template <typename Process>
void process_trapped(Process&& process) {
    size_t allocations = 0, locks = 0;
    {
        test_support::AudioThreadGuard guard;
        process();
        allocations = guard.allocations();
        locks = guard.locks();
    }
    FUZZ_CHECK(allocations == 0 && locks == 0, "process neither allocates nor locks");
}

void fuzz_clap(FuzzedDataProvider& in) {
    clap_test::Instance p;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < p.params->count(p.plugin); ++i) {
        clap_param_info info{};
        p.params->get_info(p.plugin, i, &info);
        ids.push_back(info.id);
    }

    const uint32_t max_frames = in.ConsumeIntegralInRange<uint32_t>(1, clap_test::Instance::kMaxFrames);
    if (!p.plugin->activate(p.plugin, sample_rate(in), 1, max_frames)) return;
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
            process_trapped([&] { p.plugin->process(p.plugin, &process); });
            check_output_finite(block.output);
        }
        check_clap_values_in_range(p);
    }
    p.plugin->stop_processing(p.plugin);
    p.plugin->deactivate(p.plugin);
}

void fuzz_vst3(FuzzedDataProvider& in) {
    static const vst3_test::Module module;
    vst3_test::Plugin p(module);
    FUZZ_CHECK(p.ready(), "the VST3 instance starts");
    std::vector<uint32_t> ids;
    for (vst3::int32 i = 0; i < p.controller->getParameterCount(); ++i) {
        vst3::ParameterInfo info{};
        p.controller->getParameterInfo(i, info);
        ids.push_back(info.id);
    }

    const auto max_frames = in.ConsumeIntegralInRange<vst3::int32>(1, 4096);
    if (p.setup_and_activate(sample_rate(in), max_frames) != vst3::kResultOk) return;

    for (int b = 0; b < kMaxBlocks && in.remaining_bytes() > 0; ++b) {
        const auto frames = in.ConsumeIntegralInRange<vst3::int32>(0, max_frames);
        vst3_test::BusAudio main_in(2, frames), main_out(2, frames), sidechain(2, frames);
        const bool in_place = in.ConsumeBool(), with_sidechain = in.ConsumeBool();
        fill_audio(in, main_in.samples);
        fill_audio(in, sidechain.samples);
        if (in_place)
            for (size_t c = 0; c < main_in.samples.size(); ++c)
                std::copy(main_in.samples[c].begin(), main_in.samples[c].end(), main_out.samples[c].begin());
        vst3_test::ParamChanges changes;
        fill_changes(in, changes, uint32_t(frames), ids);

        process_trapped([&] {
            vst3_test::run_block(*p.processor, frames, in_place ? &main_out : &main_in, &main_out,
                                 with_sidechain ? &sidechain : nullptr, &changes);
        });
        check_output_finite(main_out.samples);
        for (const uint32_t id : ids) {
            const double value = p.controller->getParamNormalized(id);
            FUZZ_CHECK(std::isfinite(value) && value >= 0.0 && value <= 1.0, "parameters stay finite and in range");
        }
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
    if (in.ConsumeBool())
        fuzz_vst3(in);
    else
        fuzz_clap(in);
    return 0;
}
