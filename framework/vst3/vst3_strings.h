#pragma once
// Text between the framework (UTF-8) and the format's fixed-size fields.

#include <cstddef>
#include <string>
#include <string_view>

#include "vst3/vst3_abi.h"

namespace fw::vst3_text {

// Copies into a UTF-16 field such as String128, truncated on a code point
// boundary and always terminated (fw::copy_utf8 does the same for char fields).
void copy_utf16(std::string_view utf8, vst3::char16* out, size_t capacity);
// A terminated UTF-16 text (at most `max_units` long) as UTF-8.
std::string to_utf8(const vst3::char16* text, size_t max_units);

template <size_t N>
void copy_utf16(std::string_view text, vst3::char16 (&out)[N]) {
    copy_utf16(text, out, N);
}

}  // namespace fw::vst3_text
