// Audio through the LV2 entry points: the same block loop as the CLAP
// adapter, control ports read once per run, and hosts that connect less
// than every port.

#include <cmath>

#include "audio_thread_guard.h"
#include "clap_host.h"
#include "lv2_host.h"

namespace lv2_test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 256;

float max_difference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

bool all_finite(const std::vector<float>& v, size_t n) {
    return std::all_of(v.begin(), v.begin() + n, [](float x) { return std::isfinite(x); });
}

// The same signal through the CLAP entry, with the same block size and the
// given (string id, typed text) changes applied before the block at `at`;
// those at 0 before activation, so they hold from the first sample.
struct Change {
    size_t at;
    const char* id;
    const char* text;
    float plain;
};

std::vector<std::vector<float>> clap_render(const std::vector<std::vector<float>>& in,
                                            const std::vector<Change>& changes) {
    veltrano::tool::ClapLibrary library(VELTRANO_PLUGIN_PATH);
    veltrano::tool::ClapPlugin plugin(library);
    const auto apply_changes_at = [&](size_t pos) {
        for (const Change& c : changes) {
            if (c.at != pos) continue;
            const auto param = plugin.find_param(c.id);
            plugin.set_value(param->id, *plugin.text_to_value(param->id, c.text));
        }
    };
    apply_changes_at(0);
    plugin.start(kRate, kBlock);
    const size_t frames = in[0].size();
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    std::vector<float> sc(kBlock, 0.0f);
    for (size_t pos = 0; pos < frames; pos += kBlock) {
        if (pos > 0) apply_changes_at(pos);
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kBlock, frames - pos));
        const float* ins[] = {in[0].data() + pos, in[1].data() + pos};
        float* outs[] = {out[0].data() + pos, out[1].data() + pos};
        const float* scs[] = {sc.data(), sc.data()};
        plugin.process({ins, outs, 2, scs, 2, n});
    }
    plugin.stop();
    return out;
}

std::vector<std::vector<float>> lv2_render(const std::vector<std::vector<float>>& in,
                                           const std::vector<Change>& changes) {
    Host host(kRate);
    host.activate();
    const size_t frames = in[0].size();
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    for (size_t pos = 0; pos < frames; pos += kBlock) {
        for (const Change& c : changes)
            if (c.at == pos) host.control(c.id) = c.plain;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kBlock, frames - pos));
        std::copy_n(in[0].begin() + pos, n, host.buffer("in_l").begin());
        std::copy_n(in[1].begin() + pos, n, host.buffer("in_r").begin());
        host.run(n);
        std::copy_n(host.buffer("out_l").begin(), n, out[0].begin() + pos);
        std::copy_n(host.buffer("out_r").begin(), n, out[1].begin() + pos);
    }
    return out;
}

// Port changes between runs land like CLAP events at a block's first frame:
// the same output, smoothing ramps included. Values set after activation
// and before the first run (as ffmpeg sets them) are the starting values.
TEST(Lv2Process, ControlChangesBetweenRunsMatchTheClapRender) {
    const auto in = test_signal(kRate, 0.5);
    const std::vector<Change> changes = {
        {0, "style", "Punch", 1.0f},          {0, "thresh", "-30", -30.0f},
        {kBlock * 20, "thresh", "-12", -12.0f}, {kBlock * 30, "mix", "40", 0.4f},
        {kBlock * 40, "makeup", "6", 6.0f},     {kBlock * 50, "stereo_mode", "Mid Only", 2.0f},
        {kBlock * 60, "bypass", "On", 1.0f},    {kBlock * 70, "bypass", "Off", 0.0f},
    };
    const auto lv2 = lv2_render(in, changes);
    const auto clap = clap_render(in, changes);
    for (int c = 0; c < 2; ++c) {
        EXPECT_LE(max_difference(lv2[c], clap[c]), 1e-6f) << "channel " << c;
        EXPECT_GT(max_difference(lv2[c], in[c]), 0.05f) << "the compressor acted";
    }
}

TEST(Lv2Process, RunOfZeroFramesAndUnconnectedPortsAreSafe) {
    Host host(kRate);
    host.activate();
    host.run(0);
    host.control("sc_src") = 1.0f;  // external, with no sidechain connected
    host.disconnect("sc_l");
    host.disconnect("sc_r");
    host.disconnect("in_r");
    std::fill_n(host.buffer("in_l").begin(), kBlock, 0.5f);
    std::fill_n(host.buffer("out_r").begin(), kBlock, NAN);
    host.run(kBlock);
    EXPECT_TRUE(all_finite(host.buffer("out_l"), kBlock));
    EXPECT_TRUE(all_finite(host.buffer("out_r"), kBlock)) << "a missing input is silence, not stale output";

    // No output to write to: the run still takes the control ports.
    host.disconnect("out_l");
    host.control("thresh") = -40.0f;
    host.run(kBlock);
    host.reconnect("out_l");
    EXPECT_EQ(host.document().find(R"("thresh":{"f32":-40.0})") != std::string::npos, true);
    for (const char* control : {"thresh", "latency"}) host.disconnect(control);
    host.run(kBlock);
}

TEST(Lv2Process, OneChannelSidechainDrivesBothDetectorInputs) {
    // External source with only the left sidechain channel: the loud
    // sidechain compresses a quiet main signal.
    Host host(kRate);
    host.activate();
    host.control("sc_src") = 1.0f;
    host.control("thresh") = -30.0f;
    host.disconnect("sc_r");
    std::fill_n(host.buffer("in_l").begin(), kBlock, 0.01f);
    std::fill_n(host.buffer("in_r").begin(), kBlock, 0.01f);
    std::fill_n(host.buffer("sc_l").begin(), kBlock, 0.9f);
    for (int i = 0; i < 40; ++i) host.run(kBlock);
    EXPECT_LT(host.buffer("out_l")[kBlock - 1], 0.005f);
    EXPECT_LT(host.buffer("out_r")[kBlock - 1], 0.005f);
}

// Hosts may connect an input and an output to one buffer: the result is the
// same as with buffers of their own, however they are shared.
struct Sharing {
    const char* name;
    std::vector<std::pair<const char*, const char*>> inputs_on_outputs;
};

TEST(Lv2Process, SharedBuffersGiveTheSameOutput) {
    const Sharing cases[] = {
        {"in place", {{"in_l", "out_l"}, {"in_r", "out_r"}}},
        {"crossed", {{"in_l", "out_r"}, {"in_r", "out_l"}}},
        {"sidechain on an output", {{"sc_l", "out_l"}, {"sc_r", "out_r"}}},
    };
    constexpr uint32_t kLongRun = 3000;  // longer than one pass through the copies
    const auto signal = test_signal(kRate, 0.25);
    const auto feed = [&](Host& host, size_t pos, const char* symbol, int channel, float gain) {
        auto& buffer = host.buffer(symbol);
        for (uint32_t i = 0; i < kLongRun; ++i) buffer[i] = gain * signal[channel][pos + i];
    };
    const auto render = [&](const Sharing* sharing) {
        Host host(kRate);
        host.control("sc_src") = 1.0f;
        host.control("thresh") = -30.0f;
        host.activate();
        if (sharing != nullptr)
            for (const auto& [input, output] : sharing->inputs_on_outputs) host.share(input, output);
        std::vector<float> out;
        for (size_t pos = 0; pos + kLongRun <= signal[0].size(); pos += kLongRun) {
            // What the host puts into each input port, wherever its buffer is.
            const auto input_buffer = [&](const char* symbol) {
                if (sharing != nullptr)
                    for (const auto& [input, output] : sharing->inputs_on_outputs)
                        if (std::string_view(input) == symbol) return output;
                return symbol;
            };
            // The sidechain gets a quieter copy: a signal of its own.
            feed(host, pos, input_buffer("in_l"), 0, 1.0f);
            feed(host, pos, input_buffer("in_r"), 1, 1.0f);
            feed(host, pos, input_buffer("sc_l"), 0, 0.3f);
            feed(host, pos, input_buffer("sc_r"), 1, 0.3f);
            host.run(kLongRun);
            for (const char* o : {"out_l", "out_r"}) out.insert(out.end(), host.buffer(o).begin(), host.buffer(o).begin() + kLongRun);
        }
        return out;
    };
    const auto reference = render(nullptr);
    for (const Sharing& c : cases) EXPECT_EQ(render(&c), reference) << c.name;
}

TEST(Lv2Process, NotActivatedPlaysSilence) {
    Host host(kRate);
    std::fill_n(host.buffer("in_l").begin(), kBlock, 0.5f);
    std::fill_n(host.buffer("out_l").begin(), kBlock, 0.5f);
    host.run(kBlock);
    EXPECT_EQ(host.buffer("out_l")[0], 0.0f);
}

// With every port connected, the display port included.
TEST(Lv2Process, RunNeitherAllocatesNorLocks) {
    Host host(kRate);
    host.activate();
    const auto in = test_signal(kRate, 0.1);
    std::copy_n(in[0].begin(), kBlock, host.buffer("in_l").begin());
    std::copy_n(in[1].begin(), kBlock, host.buffer("in_r").begin());
    host.run(kBlock);
    // A state restore while active re-initialises at the next run.
    ASSERT_EQ(host.restore(host.save()), LV2_STATE_SUCCESS);
    size_t allocations = 0, locks = 0;
    {
        test_support::AudioThreadGuard guard;
        for (float thresh : {-30.0f, -20.0f, -10.0f}) {
            host.control("thresh") = thresh;
            host.control("style") = 3.0f;
            host.run(kBlock);
            host.run(0);
        }
        allocations = guard.allocations();
        locks = guard.locks();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_GT(host.display().atom.size, sizeof(LV2_Atom_Sequence_Body)) << "the display port was written";
}

}  // namespace
}  // namespace lv2_test
