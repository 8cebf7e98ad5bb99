#include "params/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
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

namespace {

// Power of ten of the leading nonzero digit of a decimal number as people
// type it: an optional sign, digits with at most one point (at least one
// digit), an optional exponent. nullopt for any other text, words such as
// inf or nan included. An all-zero number gives a large negative power.
std::optional<int64_t> decimal_magnitude(std::string_view text) {
    constexpr int64_t kAllZero = INT32_MIN;
    constexpr int64_t kExponentCap = 1'000'000;  // far beyond any double
    size_t i = 0;
    const auto at_digit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    const auto skip_sign = [&] {
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        return negative;
    };
    skip_sign();
    const size_t integer_start = i;
    while (at_digit()) ++i;
    const size_t integer_digits = i - integer_start;
    const size_t fraction_start = i < text.size() && text[i] == '.' ? ++i : i;
    while (at_digit()) ++i;
    const size_t fraction_digits = i - fraction_start;
    if (integer_digits + fraction_digits == 0) return std::nullopt;

    // The digit at integer_start stands for 10^(integer_digits - 1).
    int64_t magnitude = kAllZero;
    for (size_t k = 0; k < integer_digits + fraction_digits && magnitude == kAllZero; ++k) {
        const char c = k < integer_digits ? text[integer_start + k] : text[fraction_start + k - integer_digits];
        if (c != '0') magnitude = int64_t(integer_digits) - 1 - int64_t(k);
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = skip_sign();
        if (!at_digit()) return std::nullopt;
        int64_t exponent = 0;
        for (; at_digit(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentCap);
        if (magnitude != kAllZero) magnitude += negative ? -exponent : exponent;
    }
    if (i != text.size()) return std::nullopt;
    return magnitude;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
    const auto magnitude = decimal_magnitude(text);
    if (!magnitude) return std::nullopt;
    const bool negative = text.starts_with('-');
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond a double either way: too small reads as 0, too large as the
        // largest double, which then clamps like any number out of range.
        if (*magnitude < 0) return 0.0;
        return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    }
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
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
