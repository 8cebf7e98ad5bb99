#pragma once
// Locale-independent number text for parameter displays and text entry.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// `value` with exactly `decimals` decimals, correctly rounded.
std::string format_fixed(float value, int decimals);
// Like format_fixed, but a value that rounds to zero prints as zero ("0.0",
// never "-0.0").
std::string format_rounded(float value, int decimals);
std::string format_percent(float fraction);
std::string format_hertz(float hz, int decimals);

std::string_view trim(std::string_view text);
// Removes every trailing copy of `suffix` (nothing when it is empty).
std::string_view strip_suffixes(std::string_view text, std::string_view suffix);
// The whole text as a decimal number: one optional sign, digits with an
// optional point, an optional exponent. A number beyond a double reads as the
// largest double of its sign, one too small for a double as 0. nullopt for
// any other text: no inf, nan, hex or double sign.
std::optional<double> parse_number(std::string_view text);

// Copies `text` into a fixed, NUL-terminated buffer of `capacity` bytes,
// cutting at a whole UTF-8 sequence when it does not fit.
void copy_utf8(std::string_view text, char* out, size_t capacity);
template <size_t N>
void copy_utf8(std::string_view text, char (&out)[N]) {
    copy_utf8(text, out, N);
}

}  // namespace fw
