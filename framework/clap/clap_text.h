#pragma once
// Copies text into CLAP's fixed-size, NUL-terminated name buffers.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace fw::clap {

inline void copy_text(std::string_view text, char* out, size_t capacity) {
    if (capacity == 0) return;
    size_t length = std::min(text.size(), capacity - 1);
    // Never cut a UTF-8 sequence in half.
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

template <size_t N>
void copy_text(std::string_view text, char (&out)[N]) {
    copy_text(text, out, N);
}

}  // namespace fw::clap
