#include "demo.h"

#include <filesystem>
#include <ostream>

#include "demo_signal.h"
#include "render.h"
#include "tool_error.h"
#include "wav_io.h"

namespace veltrano::tool {

const std::vector<DemoSetting>& demo_settings() {
    static const std::vector<DemoSetting> settings = {
        {"default", "Default settings (Clean, -18 dB, 4:1)", {}},
        {"punch", "Punch, -24 dB, 6:1", {{"style", "Punch"}, {"thresh", "-24"}, {"ratio", "6"}}},
        {"opto_glue",
         "Opto, -30 dB, 3:1, 300 ms release, +3 dB makeup",
         {{"style", "Opto"}, {"thresh", "-30"}, {"ratio", "3"}, {"rel", "300"}, {"makeup", "3"}}},
    };
    return settings;
}

void run_demo_command(const ClapLibrary& library, const std::string& out_dir, std::ostream& out) {
    const std::filesystem::path dir(out_dir);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw ToolError("cannot create folder '" + out_dir + "': " + error.message());

    const AudioFile input = make_demo_signal();
    const std::string input_path = (dir / "demo_in.wav").string();
    write_wav_float(input_path, input);
    out << "Demo signal: " << input_path << " (" << input.seconds() << " s, stereo, " << input.sample_rate
        << " Hz: kicks, snares and a sustained chord)\n";

    std::vector<std::string> written{input_path};
    for (const auto& demo : demo_settings()) {
        RenderRequest request;
        request.input = &input;
        request.settings = demo.settings;
        const RenderResult result = render(library, request);
        const std::string path = (dir / ("demo_out_" + demo.tag + ".wav")).string();
        write_wav_float(path, result.output);
        written.push_back(path);
        out << "\n" << demo.title << " -> " << path << "\n";
        print_render_report(out, input, result);
    }
    out << "\nListen and compare:\n";
    for (const auto& path : written) out << "  " << std::filesystem::absolute(path).string() << "\n";
}

}  // namespace veltrano::tool
