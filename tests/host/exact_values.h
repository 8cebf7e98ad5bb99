#pragma once
// Plain values that every conversion between a host's normalized value and
// a parameter's plain value must keep exactly, and state documents that set
// them: each float parameter's value in every factory preset (the first one
// holds the defaults), the ends of its range and their neighbours, and a
// sweep across the range that looks closely at its low end.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor/presets.h"
#include "fresh_state_document.h"

namespace exact_values {

using veltrano::editor::FACTORY_PRESETS;
using veltrano::editor::SettingsSnapshot;

struct FloatParam {
    const char* id;
    float min;
    float max;
    float SettingsSnapshot::*preset;
};

inline constexpr FloatParam kFloatParams[] = {
    {"thresh", -48.0f, 0.0f, &SettingsSnapshot::thresh},    {"ratio", 1.0f, 20.0f, &SettingsSnapshot::ratio},
    {"knee", 0.0f, 18.0f, &SettingsSnapshot::knee},         {"range", 0.0f, 36.0f, &SettingsSnapshot::range},
    {"atk", 0.1f, 100.0f, &SettingsSnapshot::atk},          {"hold", 0.0f, 250.0f, &SettingsSnapshot::hold},
    {"rel", 10.0f, 1000.0f, &SettingsSnapshot::rel},        {"makeup", -12.0f, 24.0f, &SettingsSnapshot::makeup},
    {"mix", 0.0f, 1.0f, &SettingsSnapshot::mix},            {"sc_hpf", 20.0f, 300.0f, &SettingsSnapshot::sc_hpf},
    {"sc_lpf", 2000.0f, 20000.0f, &SettingsSnapshot::sc_lpf},
};

inline std::vector<float> cases(const FloatParam& p) {
    std::vector<float> values;
    for (const SettingsSnapshot& preset : FACTORY_PRESETS) values.push_back(preset.*p.preset);
    values.insert(values.end(), {p.min, std::nextafter(p.min, p.max), p.max, std::nextafter(p.max, p.min)});
    const double span = double(p.max) - p.min;
    constexpr int kSweep = 400;
    for (int i = 1; i < kSweep; ++i) values.push_back(float(p.min + span * i / kSweep));
    for (int k = 1; k <= 7; ++k) values.push_back(float(p.min + span * std::pow(10.0, -k)));
    // Within about 1e-7 of 0 dB two plain values can share a normalized
    // value; there only the value a parameter reports sets it back exactly,
    // which awkward_document() covers.
    std::erase_if(values, [&](float v) { return p.min < 0.0f && v != 0.0f && std::fabs(v) < 1e-7f; });
    return values;
}

// A float as the document writer puts it: shortest text, ".0" on whole numbers.
inline std::string json_number(float value) {
    char buffer[32];
    std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
}

// The fresh document with the "f32" value of parameter `id` replaced.
inline void set_float(std::string& document, std::string_view id, float value) {
    const std::string key = std::string(1, '"').append(id).append(R"(":{"f32":)");
    const size_t start = document.find(key);
    if (start == std::string::npos) throw std::logic_error(std::string("no float member ").append(id));
    const size_t from = start + key.size();
    document = document.substr(0, from) + json_number(value) + document.substr(document.find('}', from));
}

// Round `round` of a sweep: every float parameter at its case number
// `round`, counted around its own list.
inline std::string document_for_round(size_t round) {
    std::string document(test_support::kFreshStateDocument);
    for (const FloatParam& p : kFloatParams) {
        const std::vector<float> values = cases(p);
        set_float(document, p.id, values[round % values.size()]);
    }
    return document;
}

inline size_t round_count() {
    size_t most = 0;
    for (const FloatParam& p : kFloatParams) most = std::max(most, cases(p).size());
    return most;
}

// Values where a normalized value's double steps are at their coarsest or a
// float's at their finest: far below anything a knob reaches.
inline std::string awkward_document() {
    std::string document(test_support::kFreshStateDocument);
    set_float(document, "thresh", -1e-10f);
    set_float(document, "makeup", 3e-9f);
    set_float(document, "hold", 1e-40f);
    set_float(document, "rel", std::nextafter(1000.0f, 0.0f));
    set_float(document, "mix", 2.5000005e-10f);
    return document;
}

}  // namespace exact_values
