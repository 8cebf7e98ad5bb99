// Pins the exact output of the block loop running the reference engine: every output sample and every
// block's reduction meter, bit for bit, for a table of settings that reaches
// every engine path. Any change to the per-sample arithmetic, however
// harmless it looks, shows up here as a changed hash. When a change to the
// sound is intended, the new hashes are read off the failure messages.
//
// The hashes hold for this toolchain's single-precision libm (log10f, powf,
// tanhf, expf, sqrtf); a different C library may legitimately round
// differently.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "comp_plugin.h"
#include "test_noise.h"

namespace veltrano {
namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint32_t kCanonicalNan = 0x7fc00000u;

struct Fnv1a {
    uint64_t value = kFnvOffset;

    void add(float v) {
        // A NaN's payload and sign depend on operand order inside the CPU,
        // not on the product's behaviour: every NaN counts as one value.
        const uint32_t bits = std::isnan(v) ? kCanonicalNan : std::bit_cast<uint32_t>(v);
        for (int byte = 0; byte < 4; ++byte) {
            value ^= (bits >> (8 * byte)) & 0xffu;
            value *= kFnvPrime;
        }
    }
};

constexpr float kSeconds = 1.5f;
constexpr float kTwoPi = 6.2831853f;
// Irregular block lengths, so cached per-block values meet every boundary
// position and ramps that span several blocks.
constexpr uint32_t kBlockLengths[] = {512, 37, 256, 1, 999, 64, 480};

using test::Noise;

// Program-like material in sections: loud kicks over a chord with different
// left and right content, a quiet passage, silence, then a second loud
// passage with the kicks panned so the side signal carries transients too.
std::vector<float> program_signal(uint32_t frames, float rate, uint32_t channel, uint32_t seed) {
    Noise noise{seed + 977u * channel};
    std::vector<float> out(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const float t = float(i) / rate;
        const float beat = std::fmod(t, 0.25f);
        const float kick = 0.8f * std::exp(-beat * 30.0f) * std::sin(kTwoPi * 55.0f * beat);
        const float chord = 0.2f * (std::sin(kTwoPi * 220.0f * t) + std::sin(kTwoPi * 277.2f * t + float(channel)));
        const float hiss = 0.05f * noise.next();
        float v;
        if (t < 0.6f) {
            v = kick + chord + hiss;
        } else if (t < 0.9f) {
            v = 0.01f * (chord + hiss);
        } else if (t < 1.0f) {
            v = 0.0f;
        } else {
            const float pan = channel == 0 ? 1.0f : 0.3f;
            v = pan * kick + 0.5f * chord + hiss;
        }
        out[i] = v;
    }
    return out;
}

using Configure = void (*)(CompParams&);

struct GoldenCase {
    const char* name;
    float rate;
    uint32_t main_channels;
    uint32_t sc_channels;  // buffers handed to the plug-in; 0: no auxiliary input
    Configure configure;
    uint64_t expected;
    bool nan_sample = false;  // one NaN in the left input, early in the second loud passage
};

void style_mode(CompParams& p, int style, int mode) {
    p.style.set_plain(float(style));
    p.stereo_mode.set_plain(float(mode));
}

// The four smoothed parameters move twice mid-stream, so every case meets
// ramps inside and across blocks as well as settled smoothers.
void first_move(CompParams& p) {
    p.thresh.set_plain(-36.0f);
    p.ratio.set_plain(8.0f);
    p.makeup.set_plain(3.0f);
    p.mix.set_plain(0.8f);
}
void second_move(CompParams& p) {
    p.thresh.set_plain(-12.0f);
    p.ratio.set_plain(2.5f);
    p.makeup.set_plain(-1.5f);
    p.mix.set_plain(1.0f);
}

uint64_t run_case(const GoldenCase& c) {
    CompPlugin plugin;
    plugin.engine = Engine::reference;  // the fast engine is held to it within a tolerance elsewhere
    CompParams& p = *plugin.params_handle;
    p.thresh.set_plain(-24.0f);
    c.configure(p);
    plugin.initialize({"golden", c.main_channels, c.sc_channels}, c.rate);
    fw::settle_smoothers(p, c.rate);

    const auto frames = uint32_t(kSeconds * c.rate);
    std::vector<std::vector<float>> main, side;
    for (uint32_t ch = 0; ch < c.main_channels; ++ch) main.push_back(program_signal(frames, c.rate, ch, 1u));
    // The sidechain is other material, so an external source visibly differs.
    for (uint32_t ch = 0; ch < c.sc_channels; ++ch) side.push_back(program_signal(frames, c.rate * 0.7f, ch, 5u));
    if (c.nan_sample) main[0][frames * 11 / 20] = NAN;

    const uint32_t first_move_at = frames * 2 / 5;
    const uint32_t second_move_at = frames * 7 / 10;
    Fnv1a hash;
    uint32_t at = 0;
    for (size_t block = 0; at < frames; ++block) {
        const uint32_t n = std::min(kBlockLengths[block % std::size(kBlockLengths)], frames - at);
        if (at <= first_move_at && first_move_at < at + n) first_move(p);
        if (at <= second_move_at && second_move_at < at + n) second_move(p);
        std::vector<float*> main_ptrs, side_ptrs;
        for (auto& ch : main) main_ptrs.push_back(ch.data() + at);
        for (auto& ch : side) side_ptrs.push_back(ch.data() + at);
        const fw::AudioBuffer aux{side_ptrs.data(), uint32_t(side_ptrs.size())};
        fw::ProcessBlock view;
        view.main = {main_ptrs.data(), uint32_t(main_ptrs.size())};
        if (c.sc_channels > 0) view.aux = {&aux, 1};
        view.frames = n;
        plugin.process(view);
        for (uint32_t i = 0; i < n; ++i)
            for (const auto& ch : main) hash.add(ch[at + i]);
        hash.add(plugin.meters->gr_meter.load());
        at += n;
    }
    return hash.value;
}

constexpr GoldenCase kCases[] = {
    {"Clean Stereo", 44100, 2, 0, [](CompParams& p) { style_mode(p, 0, 0); }, 0x553f9cc6e46eb6b9ull},
    {"Clean Dual Mono", 44100, 2, 0, [](CompParams& p) { style_mode(p, 0, 1); }, 0x244f6a7927ab8303ull},
    {"Clean Mid Only", 44100, 2, 0, [](CompParams& p) { style_mode(p, 0, 2); }, 0xbf97b22740adc376ull},
    {"Clean Side Only", 44100, 2, 0, [](CompParams& p) { style_mode(p, 0, 3); }, 0x750ae9480e715e26ull},
    {"Punch Stereo", 44100, 2, 0, [](CompParams& p) { style_mode(p, 1, 0); }, 0x0f179f5b11de88c7ull},
    {"Punch Dual Mono", 44100, 2, 0, [](CompParams& p) { style_mode(p, 1, 1); }, 0xe2977f1b698eb493ull},
    {"Punch Mid Only", 44100, 2, 0, [](CompParams& p) { style_mode(p, 1, 2); }, 0xb28c5f0fe253e0b1ull},
    {"Punch Side Only", 44100, 2, 0, [](CompParams& p) { style_mode(p, 1, 3); }, 0x27cb5448de36b989ull},
    {"Opto Stereo", 44100, 2, 0, [](CompParams& p) { style_mode(p, 2, 0); }, 0x17527ff9292152ebull},
    {"Opto Dual Mono", 44100, 2, 0, [](CompParams& p) { style_mode(p, 2, 1); }, 0x22e3d186de152fd7ull},
    {"Opto Mid Only", 44100, 2, 0, [](CompParams& p) { style_mode(p, 2, 2); }, 0xe6d5605c3cd06cb5ull},
    {"Opto Side Only", 44100, 2, 0, [](CompParams& p) { style_mode(p, 2, 3); }, 0x15f0ed3b41d7a22aull},
    {"FET Stereo", 44100, 2, 0, [](CompParams& p) { style_mode(p, 3, 0); }, 0x70de74e56b88e8daull},
    {"FET Dual Mono", 44100, 2, 0, [](CompParams& p) { style_mode(p, 3, 1); }, 0xbcf2583433f5364bull},
    {"FET Mid Only", 44100, 2, 0, [](CompParams& p) { style_mode(p, 3, 2); }, 0xd2554c78d02fd44cull},
    {"FET Side Only", 44100, 2, 0, [](CompParams& p) { style_mode(p, 3, 3); }, 0x3addabca5c9186b9ull},
    {"FET all buttons Stereo", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 3, 0);
         p.all_btn.set_plain(1.0f);
     },
     0x5bf253af67632ebaull},
    {"FET all buttons Dual Mono", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 3, 1);
         p.all_btn.set_plain(1.0f);
     },
     0xaccad5e41da1e61bull},
    {"Clean Transient split", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 0, 0);
         p.split.set_plain(1.0f);
     },
     0x736b142b3d9e3f99ull},
    {"Opto Sustain split Dual Mono", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 2, 1);
         p.split.set_plain(2.0f);
     },
     0x51ed532153c5de2aull},
    {"Punch sidechain filters", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 1, 0);
         p.sc_hpf.set_plain(150.0f);
         p.sc_lpf.set_plain(3000.0f);
     },
     0xb8551572284eb671ull},
    {"Clean high-pass only Mid Only", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 0, 2);
         p.sc_hpf.set_plain(90.0f);
     },
     0xacec789f56020beaull},
    {"Clean auto release with hold", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 0, 0);
         p.auto_rel.set_plain(1.0f);
         p.hold.set_plain(30.0f);
     },
     0x22364d09a6d36376ull},
    {"Opto auto release Side Only", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 2, 3);
         p.auto_rel.set_plain(1.0f);
     },
     0xa6d948efdfb0a936ull},
    {"Punch auto makeup", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 1, 0);
         p.auto_makeup.set_plain(1.0f);
     },
     0x837a294c480bbcbeull},
    {"FET auto makeup Dual Mono", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 3, 1);
         p.auto_makeup.set_plain(1.0f);
         p.makeup.set_plain(2.0f);
     },
     0xe23db17daa24908eull},
    {"Clean loudness match Dual Mono", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 0, 1);
         p.loud_match.set_plain(1.0f);
     },
     0x73fea71cd0742c63ull},
    {"FET loudness match with mix", 44100, 2, 0,
     [](CompParams& p) {
         style_mode(p, 3, 0);
         p.loud_match.set_plain(1.0f);
         p.mix.set_plain(0.5f);
     },
     0x5ae0bc4e50e72b5full},
    {"Punch external stereo sidechain", 44100, 2, 2,
     [](CompParams& p) {
         style_mode(p, 1, 1);
         p.sc_src.set_plain(1.0f);
     },
     0xf59d3a4af88584fcull},
    {"Opto external mono sidechain", 44100, 2, 1,
     [](CompParams& p) {
         style_mode(p, 2, 0);
         p.sc_src.set_plain(1.0f);
     },
     0xcb1d1802dde2ee87ull},
    {"Sidechain audition through filters", 44100, 2, 2,
     [](CompParams& p) {
         p.sc_src.set_plain(1.0f);
         p.sc_listen.set_plain(1.0f);
         p.sc_hpf.set_plain(200.0f);
         p.sc_lpf.set_plain(4000.0f);
     },
     0xac59cbe27a209275ull},
    {"Clean hard knee narrow range", 44100, 2, 0,
     [](CompParams& p) {
         p.knee.set_plain(0.0f);
         p.range.set_plain(6.0f);
         p.atk.set_plain(0.1f);
         p.rel.set_plain(10.0f);
     },
     0x945053f829a19002ull},
    {"Punch mono buffer", 44100, 1, 0, [](CompParams& p) { style_mode(p, 1, 0); }, 0xa71c8d2e14cd03aaull},
    {"FET Transient split 96 kHz", 96000, 2, 0,
     [](CompParams& p) {
         style_mode(p, 3, 0);
         p.split.set_plain(1.0f);
     },
     0xe1546826790e165full},
    {"Opto everything on 96 kHz", 96000, 2, 0,
     [](CompParams& p) {
         style_mode(p, 2, 1);
         p.sc_hpf.set_plain(120.0f);
         p.sc_lpf.set_plain(6000.0f);
         p.auto_rel.set_plain(1.0f);
         p.auto_makeup.set_plain(1.0f);
         p.loud_match.set_plain(1.0f);
         p.hold.set_plain(10.0f);
     },
     0xa737ace8bd7fd399ull},
    {"Clean Stereo 96 kHz", 96000, 2, 0, [](CompParams& p) { style_mode(p, 0, 0); }, 0x190cf096a4558e82ull},
    {"Punch Stereo with a NaN sample", 44100, 2, 0, [](CompParams& p) { style_mode(p, 1, 0); }, 0xf65d496b86f34f39ull, true},
    {"FET Dual Mono with a NaN sample", 44100, 2, 0, [](CompParams& p) { style_mode(p, 3, 1); }, 0x0edbf288a76c8f2dull, true},
};

TEST(GoldenOutput, OutputIsBitExactAcrossSettings) {
#if !defined(__x86_64__)
    // arm64's libm rounds tanhf apart from x86-64's in the last bit;
    // scripts/arm64.sh holds its renders to x86-64's within the engines'
    // tolerance instead.
    GTEST_SKIP() << "the hashes are x86-64 glibc's";
#endif
    for (const GoldenCase& c : kCases) {
        const uint64_t actual = run_case(c);
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016llxull", static_cast<unsigned long long>(actual));
        EXPECT_EQ(actual, c.expected) << c.name << ": " << hex;
    }
}

}  // namespace
}  // namespace veltrano
