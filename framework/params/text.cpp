#include "params/text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace fw {

std::string format_fixed(float value, int decimals) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) return "?";
    return std::string(buf, result.ptr);
}

std::string format_rounded(float value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    if (std::round(double(value) * scale) == 0.0) return format_fixed(0.0f, decimals);
    return format_fixed(value, decimals);
}

std::string format_percent(float fraction) { return format_rounded(fraction * 100.0f, 0); }

std::string format_hertz(float hz, int decimals) {
    if (hz < 1000.0f) return format_fixed(hz, decimals) + " Hz";
    return format_fixed(hz / 1000.0f, decimals < 1 ? 1 : decimals) + " kHz";
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

std::string_view strip_suffixes(std::string_view text, std::string_view suffix) {
    if (suffix.empty()) return text;
    while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
    return text;
}

std::optional<float> parse_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ptr != text.data() + text.size()) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) return std::nullopt;
    if (result.ec != std::errc{} || std::isnan(value)) return std::nullopt;
    return static_cast<float>(value);
}

void copy_utf8(std::string_view text, char* out, size_t capacity) {
    if (capacity == 0) return;
    size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    const auto continues = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    while (length > 0 && length < text.size() && continues(length)) --length;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

}  // namespace fw
