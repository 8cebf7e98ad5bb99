// Debian's lv2apply renders a file through the bundle; the result equals the
// CLAP render of the same settings by the project's own command-line host.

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
    {"external_sidechain", {{"thresh", "-36", "-36"}, {"sc_hpf", "150", "150"}}, true},
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

AudioFile file_of(std::vector<std::vector<float>> channels) {
    AudioFile file;
    file.sample_rate = 48000;
    file.channels = std::move(channels);
    return file;
}

int run(const std::string& command) { return std::system(command.c_str()); }

class Lv2Render : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Lv2Render, Lv2applyEqualsTheClapRender) {
    const RenderCase& c = GetParam();
    veltrano::tool::testing::TempDir dir;
    const auto main = test_signal(48000, 1.0);
    auto sidechain = test_signal(48000, 1.0);
    std::reverse(sidechain[0].begin(), sidechain[0].end());  // a different signal
    std::reverse(sidechain[1].begin(), sidechain[1].end());
    if (!c.external_sidechain) sidechain.assign(2, std::vector<float>(main[0].size(), 0.3f));  // ignored

    // lv2apply maps one file channel to each audio input: main, then sidechain.
    veltrano::tool::write_wav_float(dir.file("in4.wav"), file_of({main[0], main[1], sidechain[0], sidechain[1]}));
    veltrano::tool::write_wav_float(dir.file("in.wav"), file_of(main));
    veltrano::tool::write_wav_float(dir.file("sc.wav"), file_of(sidechain));

    std::string lv2 = VELTRANO_LV2_TOOL_ENV " LV2_PATH=" VELTRANO_LV2_DIR " lv2apply -i " + dir.file("in4.wav") + " -o " + dir.file("lv2.wav");
    std::string clap = std::string(VELTRANO_TOOL_PATH) + " render --plugin " VELTRANO_PLUGIN_PATH " " +
                       dir.file("in.wav") + " " + dir.file("clap.wav");
    for (const Setting& s : c.settings) {
        lv2 += std::string(" -c ") + s.symbol + " " + s.lv2_value;
        clap += std::string(" --set '") + s.symbol + "=" + s.tool_value + "'";
    }
    if (c.external_sidechain) {
        lv2 += " -c sc_src 1";
        clap += " --sidechain " + dir.file("sc.wav");
    }
    ASSERT_EQ(run(lv2 + " " + kPluginUri), 0) << lv2;
    ASSERT_EQ(run(clap + " > /dev/null"), 0) << clap;

    const AudioFile lv2_out = veltrano::tool::read_audio(dir.file("lv2.wav"));
    const AudioFile clap_out = veltrano::tool::read_audio(dir.file("clap.wav"));
    ASSERT_EQ(lv2_out.channel_count(), 2u);
    ASSERT_EQ(lv2_out.frames(), clap_out.frames());
    float worst = 0.0f, change = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < lv2_out.frames(); ++i) {
            worst = std::max(worst, std::fabs(lv2_out.channels[ch][i] - clap_out.channels[ch][i]));
            change = std::max(change, std::fabs(lv2_out.channels[ch][i] - main[ch][i]));
        }
    EXPECT_LE(worst, 1e-6f);
    EXPECT_GT(change, 0.01f) << "the settings compress audibly";
}

INSTANTIATE_TEST_SUITE_P(Settings, Lv2Render, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lv2_test
