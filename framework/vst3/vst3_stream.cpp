#include "vst3/vst3_stream.h"

#include <array>

namespace fw::vst3_stream {

std::optional<std::string> read_to_end(vst3::IBStream* stream) {
    if (!stream) return std::nullopt;
    constexpr vst3::int32 kChunkBytes = 4096;
    std::array<char, kChunkBytes> chunk;
    std::string bytes;
    for (;;) {
        vst3::int32 got = 0;
        const vst3::tresult result = stream->read(chunk.data(), kChunkBytes, &got);
        if (got < 0 || got > kChunkBytes) return std::nullopt;
        bytes.append(chunk.data(), size_t(got));
        if (bytes.size() > kMaxStateBytes) return std::nullopt;
        // A stream may deliver less than asked before its end; the end is a
        // read that delivers nothing or fails.
        if (result != vst3::kResultOk || got == 0) return bytes;
    }
}

bool write_all(vst3::IBStream* stream, std::string_view bytes) {
    if (!stream) return false;
    while (!bytes.empty()) {
        constexpr size_t kMaxWrite = 1 << 30;
        const auto n = static_cast<vst3::int32>(bytes.size() < kMaxWrite ? bytes.size() : kMaxWrite);
        vst3::int32 written = 0;
        if (stream->write(const_cast<char*>(bytes.data()), n, &written) != vst3::kResultOk) return false;
        if (written <= 0 || written > n) return false;
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

}  // namespace fw::vst3_stream
