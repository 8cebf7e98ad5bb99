/*
 * Moves audio between files and per-channel float vectors through libsndfile, which deals in
 * interleaved frames, so both directions convert one chunk at a time. Writing goes through memory:
 * encode_wav_float lets libsndfile build the WAV in a MemoryFile, and write_wav_float passes the
 * finished bytes to write_output_files. claimed_wav_frames walks the RIFF chunks itself, without
 * libsndfile, to report the length the header states rather than what can be decoded.
 */
#include "wav_io.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "output_file.h"
#include "tool_error.h"

namespace veltrano::tool {
namespace {

// Drops sf_close's result, which is fine after reading or on an error path; encode_wav_float
// closes by hand because there the result matters.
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
    // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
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
    // The loop ends the same way at the end of the audio and on a read error; only this check
    // tells them apart, and a partial read is thrown away.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw ToolError("error while reading '" + path + "': " + sf_strerror(file.get()));
    return audio;
}

namespace {

// Takes up to 4 bytes, last one first: 44 AC 00 00 in hex gives 44100. Without the unsigned char
// cast, a byte such as AC could be sign-extended and set the higher bits.
uint32_t little_endian(const char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

std::optional<uint64_t> claimed_wav_frames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    uint32_t block_align = 0;
    char header[8];
    while (in.read(header, sizeof header)) {
        const uint32_t size = little_endian(header + 4, 4);
        // The size comes from the chunk header and the samples are not read: 80000 bytes at 8 per
        // frame claim 10000 frames. A data chunk ahead of any fmt chunk leaves block_align at 0
        // and gives nullopt.
        if (std::memcmp(header, "data", 4) == 0)
            return block_align > 0 ? std::optional<uint64_t>(size / block_align) : std::nullopt;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            char format[14];
            if (size < sizeof format || !in.read(format, sizeof format)) return std::nullopt;
            block_align = little_endian(format + 12, 2);
            // Skips what is left of the chunk after the 14 bytes read, 2 bytes for a 16-byte fmt
            // chunk, so that the next read starts at a chunk header.
            in.seekg(std::streamoff(size - sizeof format), std::ios::cur);
        } else {
            in.seekg(std::streamoff(size), std::ios::cur);
        }
        if (size % 2 != 0) in.seekg(1, std::ios::cur);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

namespace {

// libsndfile's virtual I/O over bytes in memory, so a WAV is whole before
// any of it reaches a file (and a FIFO, which cannot seek, gets it too).
struct MemoryFile {
    std::string bytes;
    // Shared by reads and writes; seeking may put it past the end of bytes, but not before the
    // start.
    sf_count_t position = 0;

    static MemoryFile& of(void* data) { return *static_cast<MemoryFile*>(data); }
    static constexpr SF_VIRTUAL_IO kIo = {
        .get_filelen = [](void* data) -> sf_count_t { return sf_count_t(of(data).bytes.size()); },
        .seek = [](sf_count_t offset, int whence, void* data) -> sf_count_t {
            MemoryFile& f = of(data);
            const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.position : sf_count_t(f.bytes.size());
            if (base + offset < 0) return -1;
            return f.position = base + offset;
        },
        .read = [](void* out, sf_count_t count, void* data) -> sf_count_t {
            MemoryFile& f = of(data);
            const sf_count_t n = std::clamp<sf_count_t>(sf_count_t(f.bytes.size()) - f.position, 0, count);
            std::memcpy(out, f.bytes.data() + f.position, size_t(n));
            f.position += n;
            return n;
        },
        .write = [](const void* in, sf_count_t count, void* data) -> sf_count_t {
            MemoryFile& f = of(data);
            // Grows only when the write passes the end, so going back to rewrite the header keeps
            // the samples after it: 20 bytes at position 90 of 100 make 110, while 4 bytes at
            // position 4 leave 100.
            if (size_t(f.position + count) > f.bytes.size()) f.bytes.resize(size_t(f.position + count));
            std::memcpy(f.bytes.data() + f.position, in, size_t(count));
            f.position += count;
            return count;
        },
        .tell = [](void* data) -> sf_count_t { return of(data).position; },
    };
};

}  // namespace

std::string encode_wav_float(const AudioFile& audio) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(audio.sample_rate);
    info.channels = static_cast<int>(audio.channel_count());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    MemoryFile memory;
    SF_VIRTUAL_IO io = MemoryFile::kIo;
    // Declared after memory and io so that it is destroyed first: if a throw below closes the
    // file, libsndfile can still write into memory.
    SndfileHandle file(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
    if (!file) throw ToolError(std::string("cannot encode a WAV file: ") + sf_strerror(nullptr));

    const size_t channels = audio.channel_count();
    std::vector<float> interleaved(static_cast<size_t>(kChunkFrames) * channels);
    // 40000 frames go out as 16384, 16384 and 7232.
    for (size_t start = 0; start < audio.frames(); start += kChunkFrames) {
        const size_t count = std::min(static_cast<size_t>(kChunkFrames), audio.frames() - start);
        for (size_t f = 0; f < count; ++f)
            for (size_t c = 0; c < channels; ++c) interleaved[f * channels + c] = audio.channels[c][start + f];
        if (sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            throw ToolError(std::string("cannot encode a WAV file: ") + sf_strerror(file.get()));
    }
    // Closing writes the header's final sizes.
    if (sf_close(file.release()) != 0) throw ToolError("cannot encode a WAV file");
    // Taken only after the close above has updated the header; release() there keeps the handle
    // from closing the file a second time.
    return std::move(memory.bytes);
}

// Encoding finishes before write_output_files is called, so an encoding error is thrown with the
// output path not yet touched.
void write_wav_float(const std::string& path, const AudioFile& audio) {
    const OutputFile out{"output", path, encode_wav_float(audio)};
    write_output_files({&out, 1});
}

}  // namespace veltrano::tool
