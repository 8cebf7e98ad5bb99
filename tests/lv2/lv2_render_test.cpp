// Debian's offline hosts render a file through the bundle, each the way its
// users call it: lv2apply (one file channel per audio input), ffmpeg's lv2
// filter and GStreamer's lv2 bridge. Every result equals the CLAP render of
// the same settings by the project's own command-line host.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio_file.h"
#include "lv2_host.h"
#include "tool_fixture.h"
#include "wav_io.h"

namespace lv2_test {
namespace {

using veltrano::tool::AudioFile;

struct Setting {
    const char* symbol;
    const char* lv2_value;   // plain units, as a port holds it
    const char* tool_value;  // as the tool's --set reads it
};

struct RenderCase {
    const char* name;
    std::vector<Setting> settings;
    bool external_sidechain;
};

const RenderCase kCases[] = {
    {"defaults", {}, false},
    {"fet_all_buttons", {{"style", "3", "FET"}, {"all_btn", "1", "On"}, {"thresh", "-30", "-30"}, {"ratio", "8", "8"}}, false},
    {"opto_mid_mix", {{"style", "2", "Opto"}, {"stereo_mode", "2", "Mid Only"}, {"makeup", "6", "6"}, {"mix", "0.5", "50"}}, false},
    {"punch_fast_deep",
     {{"style", "1", "Punch"}, {"atk", "0.1", "0.1"}, {"rel", "10", "10"}, {"thresh", "-48", "-48"}, {"ratio", "20", "20"}},
     false},
    {"external_sidechain", {{"thresh", "-36", "-36"}, {"sc_hpf", "150", "150"}}, true},
};

enum class OfflineHost { Lv2applyWithSidechain, Lv2applyStereo, Ffmpeg, FfmpegNoSidechain, Gstreamer };

struct HostRender {
    OfflineHost host;
    const RenderCase* c;
};

std::string host_name(OfflineHost host) {
    switch (host) {
        case OfflineHost::Lv2applyWithSidechain: return "lv2apply";
        case OfflineHost::Lv2applyStereo: return "lv2apply_no_sidechain";
        case OfflineHost::Ffmpeg: return "ffmpeg";
        case OfflineHost::FfmpegNoSidechain: return "ffmpeg_no_sidechain";
        case OfflineHost::Gstreamer: return "gstreamer_no_sidechain";
    }
    return {};
}

void PrintTo(const HostRender& r, std::ostream* out) { *out << host_name(r.host) << "_" << r.c->name; }

// Only lv2apply feeds the sidechain a file of its own.
std::vector<HostRender> host_renders() {
    std::vector<HostRender> renders;
    for (const RenderCase& c : kCases)
        for (const OfflineHost host : {OfflineHost::Lv2applyWithSidechain, OfflineHost::Lv2applyStereo,
                                       OfflineHost::Ffmpeg, OfflineHost::FfmpegNoSidechain, OfflineHost::Gstreamer})
            if (!c.external_sidechain || host == OfflineHost::Lv2applyWithSidechain) renders.push_back({host, &c});
    return renders;
}

AudioFile file_of(std::vector<std::vector<float>> channels) {
    AudioFile file;
    file.sample_rate = 48000;
    file.channels = std::move(channels);
    return file;
}

// ffmpeg's filter graph reads a backslash before each ':' of an option value.
std::string ffmpeg_escaped(std::string_view uri) {
    std::string out;
    for (const char c : uri) {
        if (c == ':') out += "\\\\";
        out += c;
    }
    return out;
}

// The shell command that renders `in` into `out` through `host`.
std::string host_command(OfflineHost host, const RenderCase& c, const std::string& in, const std::string& out) {
    const std::string env = VELTRANO_LV2_TOOL_ENV " LV2_PATH=" VELTRANO_LV2_DIR " ";
    std::string command;
    switch (host) {
        case OfflineHost::Lv2applyWithSidechain:
        case OfflineHost::Lv2applyStereo:
            command = env + "lv2apply -i " + in + " -o " + out;
            for (const Setting& s : c.settings) command += std::string(" -c ") + s.symbol + " " + s.lv2_value;
            if (c.external_sidechain) command += " -c sc_src 1";
            return command + " " + (host == OfflineHost::Lv2applyStereo ? kNoSidechainUri : kPluginUri);
        case OfflineHost::Ffmpeg:
        case OfflineHost::FfmpegNoSidechain: {
            std::string filter = "lv2=p=" + ffmpeg_escaped(host == OfflineHost::Ffmpeg ? kPluginUri : kNoSidechainUri);
            for (size_t i = 0; i < c.settings.size(); ++i)
                filter += std::string(i == 0 ? ":c=" : "|") + c.settings[i].symbol + "=" + c.settings[i].lv2_value;
            return env + "ffmpeg -nostdin -hide_banner -loglevel error -y -i " + in + " -af '" + filter +
                   "' -c:a pcm_f32le " + out;
        }
        case OfflineHost::Gstreamer: {
            // A registry of its own, so the bridge scans LV2_PATH afresh.
            command = env + "GST_REGISTRY=" + out + ".registry gst-launch-1.0 -q filesrc location=" + in +
                      " ! wavparse ! audioconvert ! " + kNoSidechainGstElement;
            for (const Setting& s : c.settings) {
                std::string property = s.symbol;
                std::ranges::replace(property, '_', '-');
                command += " " + property + "=" + s.lv2_value;
            }
            return command + " ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location=" + out;
        }
    }
    return command;
}

int run(const std::string& command) { return std::system(command.c_str()); }

class Lv2Render : public ::testing::TestWithParam<HostRender> {};

TEST_P(Lv2Render, EqualsTheClapRender) {
#ifdef VELTRANO_EMULATED_TESTS
    GTEST_SKIP() << "the LV2 hosts here are the build machine's: they cannot load the emulated library";
#endif
    const auto [host, c] = GetParam();
    veltrano::tool::testing::TempDir dir;
    const auto main = test_signal(48000, 1.0);
    auto sidechain = test_signal(48000, 1.0);
    std::reverse(sidechain[0].begin(), sidechain[0].end());  // a different signal
    std::reverse(sidechain[1].begin(), sidechain[1].end());
    if (!c->external_sidechain) sidechain.assign(2, std::vector<float>(main[0].size(), 0.3f));  // ignored

    veltrano::tool::write_wav_float(dir.file("in.wav"), file_of(main));
    veltrano::tool::write_wav_float(dir.file("sc.wav"), file_of(sidechain));
    // lv2apply maps one file channel to each audio input: main, then sidechain.
    veltrano::tool::write_wav_float(dir.file("in4.wav"), file_of({main[0], main[1], sidechain[0], sidechain[1]}));
    const std::string in = dir.file(host == OfflineHost::Lv2applyWithSidechain ? "in4.wav" : "in.wav");
    const std::string lv2 = host_command(host, *c, in, dir.file("lv2.wav"));

    std::string clap = std::string(VELTRANO_TOOL_PATH) + " render --plugin " VELTRANO_PLUGIN_PATH " " +
                       dir.file("in.wav") + " " + dir.file("clap.wav");
    for (const Setting& s : c->settings) clap += std::string(" --set '") + s.symbol + "=" + s.tool_value + "'";
    if (c->external_sidechain) clap += " --sidechain " + dir.file("sc.wav");
    ASSERT_EQ(run(lv2), 0) << lv2;
    ASSERT_EQ(run(clap + " > /dev/null"), 0) << clap;

    const AudioFile lv2_out = veltrano::tool::read_audio(dir.file("lv2.wav"));
    const AudioFile clap_out = veltrano::tool::read_audio(dir.file("clap.wav"));
    ASSERT_EQ(lv2_out.channel_count(), 2u) << lv2;
    ASSERT_EQ(lv2_out.frames(), clap_out.frames()) << lv2;
    float worst = 0.0f, change = 0.0f;
    size_t worst_at = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < lv2_out.frames(); ++i) {
            const float difference = std::fabs(lv2_out.channels[ch][i] - clap_out.channels[ch][i]);
            if (difference > worst) worst = difference, worst_at = i;
            change = std::max(change, std::fabs(lv2_out.channels[ch][i] - main[ch][i]));
        }
    EXPECT_LE(worst, 1e-6f) << "at frame " << worst_at << ": " << lv2;
    EXPECT_GT(change, 0.01f) << "the settings compress audibly";
}

INSTANTIATE_TEST_SUITE_P(Hosts, Lv2Render, ::testing::ValuesIn(host_renders()), [](const auto& info) {
    return host_name(info.param.host) + "_" + info.param.c->name;
});

}  // namespace
}  // namespace lv2_test
