#include "vst3/vst3_strings.h"

#include <cstdint>

namespace fw::vst3_text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one code point at `pos` and advances past it; malformed bytes read
// as the replacement character, one byte at a time.
char32_t next_code_point(std::string_view text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4 || pos + size_t(extra) > text.size()) return kReplacement;
    char32_t cp = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + size_t(i)]);
        if (!is_continuation(c)) return kReplacement;
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += size_t(extra);
    return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void copy_utf16(std::string_view utf8, vst3::char16* out, size_t capacity) {
    if (capacity == 0) return;
    size_t written = 0;
    for (size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = next_code_point(utf8, pos);
        const size_t units = cp >= 0x10000 ? 2 : 1;
        if (written + units > capacity - 1) break;
        if (units == 2) {
            out[written++] = vst3::char16(0xD800 + ((cp - 0x10000) >> 10));
            out[written++] = vst3::char16(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[written++] = vst3::char16(cp);
        }
    }
    out[written] = u'\0';
}

std::string to_utf8(const vst3::char16* text, size_t max_units) {
    std::string out;
    if (!text) return out;
    for (size_t i = 0; i < max_units && text[i] != u'\0'; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < max_units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace fw::vst3_text
