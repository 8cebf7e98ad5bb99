#include "params/param.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "params/text.h"

namespace fw {

uint32_t host_id_of(std::string_view id) {
    uint32_t h = 0;
    for (const char c : id) h = h * 31u + static_cast<unsigned char>(c);
    return h & 0x7FFFFFFFu;
}

Param::Param(std::string_view id, std::string_view name, ParamKind kind)
    : id_(id), name_(name), kind_(kind), host_id_(host_id_of(id)) {}

void Param::init_default(float plain) {
    default_plain_ = plain;
    set_plain(plain);
}

void Param::set_plain(float plain) {
    if (std::isnan(plain)) return;
    plain = clamp_plain(plain);
    store({plain, to_normalized(plain)});
}

void Param::set_normalized(float normalized) {
    if (std::isnan(normalized)) return;
    normalized = std::clamp(normalized, 0.0f, 1.0f);
    const float plain = to_plain(normalized);
    // Stepped values snap; a continuous one keeps exactly what was set.
    store({plain, kind_ == ParamKind::Float ? normalized : to_normalized(plain)});
}

float Param::modulated_plain() const {
    const float offset = modulation();
    if (offset == 0.0f) return plain();
    return to_plain(std::clamp(normalized() + offset, 0.0f, 1.0f));
}

// ---- FloatParam ----------------------------------------------------------

FloatParam::FloatParam(const FloatSpec& spec) : Param(spec.id, spec.name, ParamKind::Float), spec_(spec) {
    init_default(spec.default_value);
}

float FloatParam::clamp_plain(float plain) const { return std::clamp(plain, spec_.min, spec_.max); }

float FloatParam::to_normalized(float plain) const {
    if (std::isnan(plain)) plain = spec_.default_value;
    const float v = clamp_plain(plain);
    const float linear = (v - spec_.min) / (spec_.max - spec_.min);
    return spec_.mapping == Mapping::Skewed ? std::pow(linear, spec_.skew) : linear;
}

float FloatParam::to_plain(float normalized) const {
    const float n = std::clamp(normalized, 0.0f, 1.0f);
    const float span = spec_.max - spec_.min;
    if (spec_.mapping == Mapping::Skewed) return spec_.min + span * std::pow(n, 1.0f / spec_.skew);
    return spec_.min + n * span;
}

std::string FloatParam::format(float plain) const {
    switch (spec_.text) {
        case TextStyle::Rounded: return format_rounded(plain, spec_.decimals);
        case TextStyle::Percent: return format_percent(plain);
        case TextStyle::HertzKilo: return format_hertz(plain, spec_.decimals);
    }
    return {};
}

std::optional<float> FloatParam::parse(std::string_view text) const {
    text = strip_suffixes(trim(text), spec_.unit);
    double scale = 1.0;
    // Accept back what the display shows: "85" or "85%" for a percentage,
    // "2.5 kHz" or "90 Hz" for a frequency.
    if (spec_.text == TextStyle::Percent) {
        text = trim(strip_suffixes(text, "%"));
        scale = 0.01;
    } else if (spec_.text == TextStyle::HertzKilo) {
        if (text.ends_with("kHz")) {
            text = trim(text.substr(0, text.size() - 3));
            scale = 1000.0;
        } else if (text.ends_with("Hz")) {
            text = trim(text.substr(0, text.size() - 2));
        }
    }
    const auto number = parse_number(text);
    if (!number) return std::nullopt;
    return static_cast<float>(std::clamp(*number * scale, double(spec_.min), double(spec_.max)));
}

void FloatParam::begin_block() {
    const float value = modulated_plain();
    if (settle_requested_.exchange(false, std::memory_order_relaxed)) {
        smoother_.jump_to(value);
        return;
    }
    if (value != smoother_.target()) smoother_.set_target(value);
}

void FloatParam::settle(float sample_rate) {
    settle_requested_.store(false, std::memory_order_relaxed);
    smoother_.settle(modulated_plain(), sample_rate);
}

// ---- BoolParam -----------------------------------------------------------

BoolParam::BoolParam(std::string_view id, std::string_view name, bool default_value)
    : Param(id, name, ParamKind::Bool) {
    init_default(default_value ? 1.0f : 0.0f);
}

static bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<float> BoolParam::parse(std::string_view text) const {
    text = trim(text);
    const auto any_of = [&](std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [&](std::string_view word) { return equals_ignoring_case(text, word); });
    };
    if (any_of({"on", "true", "yes", "1"})) return 1.0f;
    if (any_of({"off", "false", "no", "0"})) return 0.0f;
    return std::nullopt;
}

// ---- EnumParam -----------------------------------------------------------

EnumParam::EnumParam(std::string_view id, std::string_view name, std::span<const EnumVariant> variants,
                     uint32_t default_index)
    : Param(id, name, ParamKind::Enum), variants_(variants) {
    init_default(static_cast<float>(default_index));
}

float EnumParam::clamp_plain(float plain) const {
    return std::clamp(std::round(plain), 0.0f, static_cast<float>(variants_.size() - 1));
}

float EnumParam::to_normalized(float plain) const {
    const float last = static_cast<float>(variants_.size() - 1);
    if (std::isnan(plain) || last <= 0.0f) return 0.0f;
    return std::clamp(std::round(plain) / last, 0.0f, 1.0f);
}

float EnumParam::to_plain(float normalized) const {
    const float last = static_cast<float>(variants_.size() - 1);
    // Nearest index, halves going up.
    return std::floor(std::clamp(normalized, 0.0f, 1.0f) * last + 0.5f);
}

std::string EnumParam::format(float plain) const {
    const auto i = static_cast<size_t>(std::clamp(plain, 0.0f, float(variants_.size() - 1)));
    return std::string(variants_[i].name);
}

std::optional<float> EnumParam::parse(std::string_view text) const {
    text = trim(text);
    for (size_t i = 0; i < variants_.size(); ++i)
        if (variants_[i].name == text) return static_cast<float>(i);
    return std::nullopt;
}

std::optional<uint32_t> EnumParam::index_of_variant_id(std::string_view variant_id) const {
    for (size_t i = 0; i < variants_.size(); ++i)
        if (variants_[i].id == variant_id) return static_cast<uint32_t>(i);
    return std::nullopt;
}

}  // namespace fw
