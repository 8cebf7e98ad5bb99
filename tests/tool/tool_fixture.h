#pragma once
// Shared by the tool's tests: the built plug-in, loaded once, and short
// signals with enough level for the compressor to act on.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "audio_file.h"
#include "clap_host.h"
#include "demo_signal.h"
#include "render.h"

namespace veltrano::tool::testing {

inline constexpr uint32_t kTestRate = 48000;
inline constexpr double kTestSeconds = 1.0;

inline AudioFile stereo_test_signal() { return make_demo_signal(kTestRate, kTestSeconds); }

inline AudioFile mono_test_signal() {
    AudioFile mono = stereo_test_signal();
    mono.channels.resize(1);
    return mono;
}

class ToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { library_ = std::make_unique<ClapLibrary>(VELTRANO_PLUGIN_PATH); }
    static void TearDownTestSuite() { library_.reset(); }

    static const ClapLibrary& library() { return *library_; }

    // Renders with the given settings (and optionally a state document).
    static RenderResult render_with(const AudioFile& input, std::vector<ParamSetting> settings,
                                    std::optional<std::string> state = std::nullopt,
                                    const AudioFile* sidechain = nullptr) {
        RenderRequest request;
        request.input = &input;
        request.sidechain = sidechain;
        request.settings = std::move(settings);
        request.state_document = std::move(state);
        return render(library(), request);
    }

private:
    static inline std::unique_ptr<ClapLibrary> library_;
};

// A folder of its own under the system's temporary folder, removed after.
class TempDir {
public:
    TempDir() : path_(std::filesystem::temp_directory_path() / ("veltrano_tool_" + unique_suffix())) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    static std::string unique_suffix() {
        static int counter = 0;
        return std::to_string(::getpid()) + "_" + std::to_string(counter++);
    }
    std::filesystem::path path_;
};

}  // namespace veltrano::tool::testing
