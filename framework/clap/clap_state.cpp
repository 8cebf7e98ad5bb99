#include "clap/clap_state.h"

#include <array>
#include <cstddef>

namespace fw::clap {
namespace {

constexpr size_t kLengthBytes = 8;
constexpr size_t kReadChunkBytes = 4096;

// Hosts may take or give fewer bytes than asked; keep going until done.
bool write_all(const clap_ostream* stream, const char* data, uint64_t size) {
    while (size > 0) {
        const int64_t written = stream->write(stream, data, size);
        if (written <= 0 || static_cast<uint64_t>(written) > size) return false;
        data += written;
        size -= static_cast<uint64_t>(written);
    }
    return true;
}

bool read_all(const clap_istream* stream, char* data, uint64_t size) {
    while (size > 0) {
        const int64_t got = stream->read(stream, data, size);
        if (got <= 0 || static_cast<uint64_t>(got) > size) return false;
        data += got;
        size -= static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace

bool write_state_container(const clap_ostream* stream, std::string_view document) {
    if (stream == nullptr || stream->write == nullptr) return false;
    std::array<char, kLengthBytes> length{};
    const uint64_t size = document.size();
    for (size_t i = 0; i < kLengthBytes; ++i) length[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return write_all(stream, length.data(), length.size()) && write_all(stream, document.data(), size);
}

std::optional<std::string> read_state_container(const clap_istream* stream) {
    if (stream == nullptr || stream->read == nullptr) return std::nullopt;
    std::array<char, kLengthBytes> length_bytes{};
    if (!read_all(stream, length_bytes.data(), length_bytes.size())) return std::nullopt;
    uint64_t length = 0;
    for (size_t i = 0; i < kLengthBytes; ++i) length |= uint64_t(static_cast<unsigned char>(length_bytes[i])) << (8 * i);
    if (length > kMaxStateDocumentBytes) return std::nullopt;

    // Grown as bytes arrive, so a length the stream does not back costs nothing.
    std::string document;
    while (document.size() < length) {
        const size_t start = document.size();
        const size_t chunk = std::min<uint64_t>(kReadChunkBytes, length - start);
        document.resize(start + chunk);
        if (!read_all(stream, document.data() + start, chunk)) return std::nullopt;
    }
    return document;
}

}  // namespace fw::clap
