#include "wav_io.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>

#include "output_file.h"
#include "tool_error.h"

namespace veltrano::tool {
namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Frames moved per libsndfile call, so that long files never need a second
// interleaved copy in memory.
constexpr sf_count_t kChunkFrames = 16384;
// The header's frame count is only a hint (a damaged or streamed file may
// claim any length): at most this much is reserved up front, about 87 s at
// 48 kHz; longer audio grows the channels as it is read.
constexpr sf_count_t kMaxReservedFrames = sf_count_t{1} << 22;

}  // namespace

AudioFile read_audio(const std::string& path) {
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) throw ToolError("cannot read '" + path + "': " + sf_strerror(nullptr));
    if (info.channels < 1 || info.samplerate < 1) throw ToolError("'" + path + "' holds no audio");

    AudioFile audio;
    audio.sample_rate = static_cast<uint32_t>(info.samplerate);
    audio.channels.assign(static_cast<size_t>(info.channels), {});
    const auto reserved = static_cast<size_t>(std::clamp<sf_count_t>(info.frames, 0, kMaxReservedFrames));
    for (auto& channel : audio.channels) channel.reserve(reserved);

    std::vector<float> interleaved(static_cast<size_t>(kChunkFrames * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), kChunkFrames);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f)
            for (int c = 0; c < info.channels; ++c)
                audio.channels[static_cast<size_t>(c)].push_back(interleaved[static_cast<size_t>(f * info.channels + c)]);
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw ToolError("error while reading '" + path + "': " + sf_strerror(file.get()));
    return audio;
}

namespace {

void write_wav_to(const std::string& path, const std::string& shown_path, const AudioFile& audio) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(audio.sample_rate);
    info.channels = static_cast<int>(audio.channel_count());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SndfileHandle file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) throw ToolError("cannot write '" + shown_path + "': " + sf_strerror(nullptr));

    const size_t channels = audio.channel_count();
    std::vector<float> interleaved(static_cast<size_t>(kChunkFrames) * channels);
    for (size_t start = 0; start < audio.frames(); start += kChunkFrames) {
        const size_t count = std::min(static_cast<size_t>(kChunkFrames), audio.frames() - start);
        for (size_t f = 0; f < count; ++f)
            for (size_t c = 0; c < channels; ++c) interleaved[f * channels + c] = audio.channels[c][start + f];
        if (sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            throw ToolError("error while writing '" + shown_path + "': " + sf_strerror(file.get()));
    }
    // Closing writes the header's final sizes.
    if (sf_close(file.release()) != 0) throw ToolError("error while writing '" + shown_path + "'");
}

}  // namespace

void write_wav_float(const std::string& path, const AudioFile& audio) {
    write_complete_file(path, [&](const std::string& temp) { write_wav_to(temp, path, audio); });
}

}  // namespace veltrano::tool
