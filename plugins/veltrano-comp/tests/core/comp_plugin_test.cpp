#include "comp_plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_thread_guard.h"
#include "dsp/coefficients.h"
#include "dsp/detector.h"
#include "dsp/filters.h"
#include "dsp/reference_engine.h"

namespace veltrano {
namespace {

constexpr fw::BusLayout kStereoSidechain{"Stereo with sidechain", 2, 2};
constexpr float kRate = 48000.0f;

// A host-shaped block: owned channel storage and the pointer arrays.
struct TestBlock {
    std::vector<std::vector<float>> main, side;
    std::vector<float*> main_ptrs, side_ptrs;
    fw::AudioBuffer aux;

    TestBlock(uint32_t channels, uint32_t frames, uint32_t sc_channels = 0)
        : main(channels, std::vector<float>(frames)), side(sc_channels, std::vector<float>(frames)) {
        for (auto& c : main) main_ptrs.push_back(c.data());
        for (auto& c : side) side_ptrs.push_back(c.data());
        aux = {side_ptrs.data(), sc_channels};
    }
    fw::ProcessBlock view(bool with_aux = true) {
        fw::ProcessBlock b;
        b.main = {main_ptrs.data(), uint32_t(main.size())};
        if (with_aux) b.aux = {&aux, 1};
        b.frames = uint32_t(main.empty() ? 0 : main[0].size());
        return b;
    }
    void fill_sine(float amplitude, float hz = 997.0f, uint32_t start = 0) {
        for (auto& ch : main)
            for (size_t i = 0; i < ch.size(); ++i)
                ch[i] = amplitude * std::sin(6.2831853f * hz * float(start + i) / kRate);
    }
};

struct PluginFixture : ::testing::Test {
    CompPlugin plugin;
    CompParams& p = *plugin.params_handle;

    void SetUp() override { activate(); }
    void activate() {
        plugin.initialize(kStereoSidechain, kRate);
        fw::settle_smoothers(p, kRate);
    }
    float gr_meter() const { return plugin.meters->gr_meter.load(); }
};

TEST_F(PluginFixture, ConstructionDefaults) {
    CompPlugin fresh;
    EXPECT_EQ(fresh.sample_rate.load(), 44100.0f);
    EXPECT_EQ(fresh.dsp.match_gain, 0.0f);
    EXPECT_EQ(plugin.dsp.match_gain, 1.0f) << "initialize resets";
}

TEST_F(PluginFixture, CompressesALoudSignal) {
    TestBlock b(2, 4096);
    b.fill_sine(0.9f);
    plugin.process(b.view());
    EXPECT_LT(gr_meter(), -6.0f);
    EXPECT_LT(std::fabs(b.main[0][4000]), 0.9f);
}

TEST_F(PluginFixture, BypassIsBitExactAndFreezesTheEngine) {
    TestBlock warm(2, 512);
    warm.fill_sine(0.9f);
    plugin.process(warm.view());
    const DspState before = plugin.dsp;

    p.bypass.set_plain(1.0f);
    p.thresh.set_plain(-40.0f);
    TestBlock b(2, 512);
    b.fill_sine(0.9f, 440.0f);
    b.main[1][7] = NAN;
    const auto input = b.main;
    plugin.process(b.view());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(b.main[c].data(), input[c].data(), 512 * sizeof(float)), 0) << "channel " << c;
    EXPECT_EQ(std::memcmp(&before, &plugin.dsp, sizeof(DspState)), 0) << "bypass leaves the signal state alone";
    HistoryRows rows;
    plugin.history->snapshot(rows);
    EXPECT_EQ(rows[2][239], 0.0f);
    EXPECT_EQ(rows[0][239], rows[1][239]);
    // The smoothers kept moving: un-bypassing after 480 samples finds the new threshold.
    EXPECT_EQ(p.thresh.next_smoothed(), -40.0f);
}

TEST_F(PluginFixture, MonoSeesRightEqualToLeftAndWritesOneChannel) {
    p.style.set_plain(1.0f);  // Punch saturates even without reduction
    TestBlock mono(1, 256);
    mono.fill_sine(0.1f);
    plugin.process(mono.view(false));

    CompPlugin stereo_plugin;
    stereo_plugin.initialize(kStereoSidechain, kRate);
    stereo_plugin.params_handle->style.set_plain(1.0f);
    fw::settle_smoothers(*stereo_plugin.params_handle, kRate);
    TestBlock stereo(2, 256);
    stereo.fill_sine(0.1f);
    stereo_plugin.process(stereo.view(false));
    EXPECT_EQ(mono.main[0], stereo.main[0]);
}

TEST_F(PluginFixture, ExternalSidechainFallsBackToTheMainInput) {
    p.sc_src.set_plain(1.0f);
    struct Case {
        const char* what;
        uint32_t sc_channels;
        bool with_aux;
    } const cases[] = {{"no auxiliary buffer", 0, false}, {"a buffer without channels", 0, true}};
    for (const auto& c : cases) {
        activate();
        TestBlock b(2, 2048, c.sc_channels);
        b.fill_sine(0.9f);
        plugin.process(b.view(c.with_aux));
        EXPECT_LT(gr_meter(), -6.0f) << c.what;
    }
}

TEST_F(PluginFixture, ExternalSidechainDrivesTheDetector) {
    p.sc_src.set_plain(1.0f);
    TestBlock quiet_main(2, 2048, 1);  // silence in, one loud sidechain channel
    for (auto& s : quiet_main.side[0]) s = 0.9f;
    plugin.process(quiet_main.view());
    EXPECT_LT(gr_meter(), -6.0f) << "a one-channel sidechain feeds both detector inputs";

    p.sc_src.set_plain(0.0f);
    activate();
    plugin.meters->gr_meter.store(0.0f);
    plugin.process(quiet_main.view());
    EXPECT_EQ(gr_meter(), 0.0f) << "internal source ignores the sidechain bus";
}

TEST_F(PluginFixture, ZeroLengthBlockStillPublishes) {
    TestBlock b(2, 0);
    plugin.process(b.view());
    EXPECT_EQ(plugin.history->write_count.load(), 1u);
    HistoryRows rows;
    plugin.history->snapshot(rows);
    EXPECT_EQ(rows[0][239], -60.0f);
    EXPECT_EQ(rows[2][239], 0.0f);
}

TEST_F(PluginFixture, SmoothedParametersRampOverTenMilliseconds) {
    struct Case {
        float rate;
        int samples;
    } const cases[] = {{48000.0f, 480}, {44100.0f, 441}};
    for (const auto& c : cases) {
        plugin.initialize(kStereoSidechain, c.rate);
        fw::settle_smoothers(p, c.rate);
        p.thresh.set_plain(-30.0f);
        p.thresh.begin_block();
        int n = 1;
        while (p.thresh.next_smoothed() != -30.0f) ++n;
        EXPECT_EQ(n, c.samples) << c.rate;
        p.thresh.set_plain(-18.0f);
        fw::settle_smoothers(p, c.rate);
    }
}

// One change of the unsmoothed settings, made both to the plug-in's
// parameters and to the settings record a from-scratch engine reads.
struct SettingsMove {
    const char* name;
    void (*apply)(CompParams&, BlockSettings&);
};

constexpr SettingsMove kSettingsMoves[] = {
    {"nothing", [](CompParams&, BlockSettings&) {}},
    {"attack", [](CompParams& p, BlockSettings& s) { p.atk.set_plain(s.attack_ms = 2.0f); }},
    {"release", [](CompParams& p, BlockSettings& s) { p.rel.set_plain(s.release_ms = 40.0f); }},
    {"hold, knee, range", [](CompParams& p, BlockSettings& s) {
         p.hold.set_plain(s.hold_ms = 5.0f);
         p.knee.set_plain(s.knee = 0.0f);
         p.range.set_plain(s.range = 30.0f);
     }},
    {"style Opto", [](CompParams& p, BlockSettings& s) { p.style.set_plain(s.style = kOpto); }},
    {"style FET", [](CompParams& p, BlockSettings& s) { p.style.set_plain(s.style = kFet); }},
    {"all buttons", [](CompParams& p, BlockSettings& s) { p.all_btn.set_plain(s.all_btn = true); }},
    {"high-pass on", [](CompParams& p, BlockSettings& s) { p.sc_hpf.set_plain(s.sc_hpf = 150.0f); }},
    {"high-pass inside its tolerance",
     [](CompParams& p, BlockSettings& s) { p.sc_hpf.set_plain(s.sc_hpf = 150.125f); }},
    {"high-pass past it, all told", [](CompParams& p, BlockSettings& s) { p.sc_hpf.set_plain(s.sc_hpf = 150.25f); }},
    {"low-pass on", [](CompParams& p, BlockSettings& s) { p.sc_lpf.set_plain(s.sc_lpf = 3000.0f); }},
    {"low-pass inside its tolerance", [](CompParams& p, BlockSettings& s) { p.sc_lpf.set_plain(s.sc_lpf = 3000.5f); }},
    {"split, auto release", [](CompParams& p, BlockSettings& s) {
         p.split.set_plain(s.split = kTransient);
         p.auto_rel.set_plain(s.auto_rel = true);
     }},
    {"style Clean", [](CompParams& p, BlockSettings& s) { p.style.set_plain(s.style = kClean); }},
};

TEST_F(PluginFixture, SettingsMovedBetweenBlocksTakeEffectAtTheNextBlock) {
    // The block loop keeps what it worked out from settings that did not
    // move (coefficients, filter designs). Every block must still sound as
    // a from-scratch engine makes it from that block's settings alone.
    plugin.engine = Engine::reference;
    p.thresh.set_plain(-30.0f);
    fw::settle_smoothers(p, kRate);
    BlockSettings s;
    s.thresh = -30.0f;
    DspState expected;
    expected.match_gain = 1.0;
    const auto check_block = [&](float rate, uint32_t start) {
        BlockSettings fresh = s;
        fresh.sample_rate = rate;
        compute_coefficients(fresh);
        for (Biquad* f : {&expected.hpf_left, &expected.hpf_right}) design_highpass(*f, fresh.sc_hpf, rate);
        for (Biquad* f : {&expected.lpf_left, &expected.lpf_right}) design_lowpass(*f, fresh.sc_lpf, rate);
        TestBlock b(2, 64);
        b.fill_sine(0.7f, 110.0f, start);
        for (float& v : b.main[1]) v *= 0.5f;
        const TestBlock in = b;
        plugin.process(b.view());
        for (uint32_t i = 0; i < 64; ++i) {
            const float l = in.main[0][i], r = in.main[1][i];
            const StereoSample out = process_sample(expected, l, r, l, r, fresh);
            ASSERT_EQ(b.main[0][i], out.left) << "sample " << i;
            ASSERT_EQ(b.main[1][i], out.right) << "sample " << i;
        }
    };
    uint32_t start = 0;
    for (const SettingsMove& move : kSettingsMoves) {
        SCOPED_TRACE(move.name);
        move.apply(p, s);
        for (int block = 0; block < 3; ++block, start += 64) check_block(kRate, start);
    }
    SCOPED_TRACE("a new sample rate");
    plugin.initialize(kStereoSidechain, 96000.0f);
    fw::settle_smoothers(p, 96000.0f);
    for (Biquad* f : {&expected.hpf_left, &expected.hpf_right, &expected.lpf_left, &expected.lpf_right})
        f->s1 = f->s2 = 0.0f;
    expected.det_a = expected.det_b = {};
    expected.loud_in_ms = expected.loud_out_ms = 0.0f;
    expected.match_gain = 1.0;
    for (int block = 0; block < 3; ++block, start += 64) check_block(96000.0f, start);
}

TEST_F(PluginFixture, OutOfRangeEnumIndicesCountAsTheFirst) {
    EXPECT_EQ(engine_index(4, 4), 0);
    EXPECT_EQ(engine_index(3, 4), 3);
    EXPECT_EQ(engine_index(3, 3), 0);
    EXPECT_EQ(engine_index(2, 3), 2);
}

TEST_F(PluginFixture, NonFiniteInputNeverPoisonsTheMeters) {
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        activate();
        TestBlock b(2, 512, 2);
        b.fill_sine(0.5f);
        b.main[0][100] = bad;
        b.side[1][50] = bad;
        p.sc_src.set_plain(1.0f);
        plugin.process(b.view());
        const auto m = read_meters(*plugin.meters);
        EXPECT_FALSE(std::isnan(m.input_db) || std::isnan(m.output_db) || std::isnan(m.gr_db)) << bad;
        EXPECT_GE(m.gr_db, -36.0f);
        HistoryRows rows;
        plugin.history->snapshot(rows);
        for (const auto& row : rows) EXPECT_FALSE(std::isnan(row[239])) << bad;
    }
}

TEST_F(PluginFixture, ProcessNeitherAllocatesNorLocks) {
    // Every engine path: each style and stereo mode, split, filters, external
    // sidechain, loudness match, audition and bypass.
    TestBlock b(2, 512, 2);
    p.split.set_plain(1.0f);
    p.sc_hpf.set_plain(120.0f);
    p.sc_lpf.set_plain(5000.0f);
    p.loud_match.set_plain(1.0f);
    p.auto_makeup.set_plain(1.0f);
    p.auto_rel.set_plain(1.0f);
    p.hold.set_plain(20.0f);
    test_support::AudioThreadGuard guard;
    for (int style = 0; style < 4; ++style)
        for (int mode = 0; mode < 4; ++mode) {
            p.style.set_plain(float(style));
            p.stereo_mode.set_plain(float(mode));
            p.sc_src.set_plain(float(mode % 2));
            p.all_btn.set_plain(float(mode / 2));
            p.hq.set_plain(float(mode % 2));
            p.thresh.set_plain(-10.0f - float(mode));
            b.fill_sine(0.8f);
            plugin.process(b.view());
        }
    p.sc_listen.set_plain(1.0f);
    plugin.process(b.view());
    p.bypass.set_plain(1.0f);
    plugin.process(b.view());
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.locks(), 0u);
}

TEST(AudioThreadGuardTest, SeesAllocationsAndLocks) {
    test_support::AudioThreadGuard guard;
    void* volatile block = ::operator new(16);
    ::operator delete(block);
    std::mutex m;
    m.lock();
    m.unlock();
    EXPECT_GE(guard.allocations(), 1u);
    EXPECT_GE(guard.locks(), 1u);
}

}  // namespace
}  // namespace veltrano

namespace veltrano {
namespace {

// Every float of a record of floats, to look for subnormals.
template <typename T>
bool holds_subnormal(const T& record) {
    static_assert(sizeof(T) % sizeof(float) == 0);
    float values[sizeof(T) / sizeof(float)];
    std::memcpy(values, &record, sizeof(T));
    for (float v : values)
        if (std::fpclassify(v) == FP_SUBNORMAL) return true;
    return false;
}

bool holds_subnormal(const DspState& d) {
    for (const Biquad* f : {&d.hpf_left, &d.hpf_right, &d.lpf_left, &d.lpf_right})
        if (holds_subnormal(*f)) return true;
    return holds_subnormal(d.det_a) || holds_subnormal(d.det_b) || std::fpclassify(d.loud_in_ms) == FP_SUBNORMAL ||
           std::fpclassify(d.loud_out_ms) == FP_SUBNORMAL || std::fpclassify(d.match_gain) == FP_SUBNORMAL;
}

TEST_F(PluginFixture, SilentTailAfterLoudAudioNeverGoesSubnormal) {
    // Without the processor's flush-to-zero mode: the engine's own flushing
    // alone must keep every state value out of the slow subnormal range.
    p.split.set_plain(1.0f);
    p.sc_hpf.set_plain(80.0f);
    p.sc_lpf.set_plain(8000.0f);
    p.loud_match.set_plain(1.0f);
    for (int style = 0; style < 4; ++style) {
        p.style.set_plain(float(style));
        activate();
        TestBlock loud(2, 4800);
        loud.fill_sine(0.95f, 60.0f);
        plugin.process(loud.view());
        TestBlock silence(2, 480);
        for (int block = 0; block < 2000; ++block) {  // 20 s of silence
            for (auto& ch : silence.main) std::fill(ch.begin(), ch.end(), 0.0f);
            plugin.process(silence.view());
            ASSERT_FALSE(holds_subnormal(plugin.dsp)) << "style " << style << ", block " << block;
            for (const auto& ch : silence.main)
                for (float v : ch) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
        }
    }
}

}  // namespace
}  // namespace veltrano

namespace veltrano {
namespace {

// Output RMS over the last `tail` samples of a left channel.
double tail_rms(const std::vector<float>& ch, size_t tail) {
    double sum = 0;
    for (size_t i = ch.size() - tail; i < ch.size(); ++i) sum += double(ch[i]) * ch[i];
    return std::sqrt(sum / double(tail));
}

// Settings at the edges of every range, each combined with NaN, +Inf and
// -Inf as the bad sample.
struct EdgeCase {
    const char* name;
    void (*configure)(CompParams&);
};

void style_mode_split(CompParams& p, int style, int mode, int split) {
    p.style.set_plain(float(style));
    p.stereo_mode.set_plain(float(mode));
    p.split.set_plain(float(split));
}

constexpr EdgeCase kEdgeCases[] = {
    {"Clean Stereo", [](CompParams& p) { style_mode_split(p, 0, 0, 0); }},
    {"Punch Stereo", [](CompParams& p) { style_mode_split(p, 1, 0, 0); }},
    {"Opto Stereo", [](CompParams& p) { style_mode_split(p, 2, 0, 0); }},
    {"FET Stereo", [](CompParams& p) { style_mode_split(p, 3, 0, 0); }},
    {"Clean Dual Mono Transient", [](CompParams& p) { style_mode_split(p, 0, 1, 1); }},
    {"Punch Dual Mono Transient", [](CompParams& p) { style_mode_split(p, 1, 1, 1); }},
    {"Opto Dual Mono Transient", [](CompParams& p) { style_mode_split(p, 2, 1, 1); }},
    {"FET Dual Mono Transient", [](CompParams& p) { style_mode_split(p, 3, 1, 1); }},
    {"FET all buttons Mid Only Sustain", [](CompParams& p) { style_mode_split(p, 3, 2, 2); p.all_btn.set_plain(1); }},
    {"HQ Punch Stereo", [](CompParams& p) { style_mode_split(p, 1, 0, 0); p.hq.set_plain(1); }},
    {"HQ Opto Mid Only", [](CompParams& p) { style_mode_split(p, 2, 2, 0); p.hq.set_plain(1); }},
    {"HQ FET Dual Mono", [](CompParams& p) { style_mode_split(p, 3, 1, 0); p.hq.set_plain(1); }},
    {"ratio 1 Clean", [](CompParams& p) { p.ratio.set_plain(1); }},
    {"ratio 1 Punch Mid Only", [](CompParams& p) { style_mode_split(p, 1, 2, 0); p.ratio.set_plain(1); }},
    {"ratio 1 Opto Side Only", [](CompParams& p) { style_mode_split(p, 2, 3, 0); p.ratio.set_plain(1); }},
    {"ratio 1 FET Dual Mono", [](CompParams& p) { style_mode_split(p, 3, 1, 0); p.ratio.set_plain(1); }},
    {"ratio 1 hard knee mix 0", [](CompParams& p) { p.ratio.set_plain(1); p.knee.set_plain(0); p.mix.set_plain(0); }},
    {"ratio 20 hard knee", [](CompParams& p) { p.ratio.set_plain(20); p.knee.set_plain(0); }},
    {"widest knee", [](CompParams& p) { p.knee.set_plain(18); }},
    {"range 0", [](CompParams& p) { p.range.set_plain(0); }},
    {"fastest attack and release", [](CompParams& p) { p.atk.set_plain(0.1f); p.rel.set_plain(10); }},
    {"slowest release, longest hold, auto release",
     [](CompParams& p) { p.rel.set_plain(1000); p.hold.set_plain(250); p.auto_rel.set_plain(1); }},
    {"mix 0", [](CompParams& p) { p.mix.set_plain(0); }},
    {"threshold 0, makeup +24, auto makeup",
     [](CompParams& p) { p.thresh.set_plain(0); p.makeup.set_plain(24); p.auto_makeup.set_plain(1); }},
    {"threshold -48, makeup -12, auto makeup",
     [](CompParams& p) { p.thresh.set_plain(-48); p.makeup.set_plain(-12); p.auto_makeup.set_plain(1); }},
    {"filters at their limits", [](CompParams& p) { p.sc_hpf.set_plain(300); p.sc_lpf.set_plain(2000); }},
    {"filters just on", [](CompParams& p) { p.sc_hpf.set_plain(21.5f); p.sc_lpf.set_plain(19499); }},
    {"audition", [](CompParams& p) { p.sc_listen.set_plain(1); p.sc_lpf.set_plain(5000); }},
};

TEST(NonFiniteInput, OneBadSampleSpoilsOnlyItsOwnFrameAtEveryEdge) {
    // A NaN or infinite sample may spoil its own output frame, but no other:
    // every later sample is finite, and seconds later the output is what an
    // instance that never saw it produces.
    constexpr uint32_t kFrames = 2 * 48000;
    constexpr uint32_t kBadAt = 4800;
    for (const EdgeCase& c : kEdgeCases)
        for (float bad : {NAN, INFINITY, -INFINITY}) {
            SCOPED_TRACE(testing::Message() << c.name << ", bad sample " << bad);
            std::vector<float> out[2][2];
            for (int run = 0; run < 2; ++run) {
                CompPlugin plugin;
                CompParams& p = *plugin.params_handle;
                p.sc_hpf.set_plain(90.0f);
                p.loud_match.set_plain(1.0f);
                c.configure(p);
                plugin.initialize(kStereoSidechain, kRate);
                fw::settle_smoothers(p, kRate);
                TestBlock b(2, kFrames);
                b.fill_sine(0.7f, 220.0f);
                if (run == 1) b.main[0][kBadAt] = bad;
                for (uint32_t at = 0; at < kFrames; at += 512) {
                    float* ptrs[2] = {b.main[0].data() + at, b.main[1].data() + at};
                    plugin.process({{ptrs, 2}, {}, std::min(512u, kFrames - at)});
                }
                out[run][0] = b.main[0];
                out[run][1] = b.main[1];
            }
            size_t spoiled_frames = 0;
            for (uint32_t i = 0; i < kFrames; ++i)
                if (i != kBadAt && !(std::isfinite(out[1][0][i]) && std::isfinite(out[1][1][i]))) ++spoiled_frames;
            EXPECT_EQ(spoiled_frames, 0u);
            for (int ch = 0; ch < 2; ++ch) {
                const double clean = tail_rms(out[0][ch], 24000), spoiled = tail_rms(out[1][ch], 24000);
                EXPECT_NEAR(spoiled, clean, 0.01 * clean + 1e-9) << "channel " << ch;
            }
        }
}

}  // namespace
}  // namespace veltrano
