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
    store({clamp_plain(plain), 0.0f});
}

void Param::set_normalized(double normalized) {
    if (std::isnan(normalized)) return;
    // The value a parameter reports sets it back exactly, even where the
    // conversion alone cannot tell two plain values apart (within about 1e-7
    // of 0 dB, where a double's steps are coarser than a float's).
    if (normalized == this->normalized()) return;
    const float plain = to_plain(normalized);
    // Stepped values snap to their step.
    const double residual = kind_ == ParamKind::Float ? std::clamp(normalized, 0.0, 1.0) - to_normalized(plain) : 0.0;
    store({plain, static_cast<float>(residual)});
}

float Param::modulated_by(float offset) const { return to_plain(normalized() + offset); }

// ---- FloatParam ----------------------------------------------------------

FloatParam::FloatParam(const FloatSpec& spec) : Param(spec.id, spec.name, ParamKind::Float), spec_(spec) {
    init_default(spec.default_value);
}

// -0 becomes +0: a parameter holds one zero, the one its normalized value gives back.
float FloatParam::clamp_plain(double plain) const {
    return static_cast<float>(std::clamp(plain, double(spec_.min), double(spec_.max))) + 0.0f;
}

double FloatParam::to_normalized(double plain) const {
    if (std::isnan(plain)) plain = spec_.default_value;
    const double linear = (double(clamp_plain(plain)) - spec_.min) / (double(spec_.max) - spec_.min);
    return spec_.mapping == Mapping::Skewed ? std::pow(linear, double(spec_.skew)) : linear;
}

float FloatParam::to_plain(double normalized) const {
    const double n = std::clamp(normalized, 0.0, 1.0);
    const double span = double(spec_.max) - spec_.min;
    if (spec_.mapping == Mapping::Skewed) return clamp_plain(spec_.min + span * std::pow(n, 1.0 / spec_.skew));
    return clamp_plain(spec_.min + n * span);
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
    return clamp_plain(*number * scale);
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

// The index nearest to x × scale, halves going up, in [0, last]. The check
// is on the exact product: a rounded one may land on a half from below.
static double nearest_index(double x, double scale, uint32_t last) {
    if (std::isnan(x)) return 0.0;
    double index = std::floor(x * scale + 0.5);
    if (std::fma(x, scale, 0.5 - index) < 0.0) index -= 1.0;
    return std::clamp(index, 0.0, double(last));
}

EnumParam::EnumParam(std::string_view id, std::string_view name, std::span<const EnumVariant> variants,
                     uint32_t default_index)
    : Param(id, name, ParamKind::Enum), variants_(variants) {
    init_default(static_cast<float>(default_index));
}

float EnumParam::clamp_plain(double plain) const { return static_cast<float>(nearest_index(plain, 1.0, step_count())); }

double EnumParam::to_normalized(double plain) const {
    if (std::isnan(plain) || step_count() == 0) return 0.0;
    return double(clamp_plain(plain)) / step_count();
}

float EnumParam::to_plain(double normalized) const {
    return static_cast<float>(nearest_index(std::clamp(normalized, 0.0, 1.0), step_count(), step_count()));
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
