#pragma once
// The compressor's characters, one row each. The parameter set, the
// coefficients, both engines and the editor read this table and nothing
// else about a character, so a new character is one row (and, where its
// law is new, one case of that law), and a changed one is one edit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

namespace veltrano {

// The characters in the order the host's parameter lists them.
enum Style : uint8_t { kClean = 0, kPunch = 1, kOpto = 2, kFet = 3 };

// What a character's detector measures.
enum class LevelLaw : uint8_t {
    PeakOrRms,  // the larger of the peak and the RMS
    Peak,
    SineRms,    // the RMS read as a sine's peak: RMS × √2
    OwnOutput,  // the input's peak weighted with the last output's
};

// The attack time from the user's: min(max_ms, max(min_ms, scale × set)).
struct AttackLaw {
    float scale, min_ms, max_ms;
};

// The knee from the user's: min(max(scale × set + widening_db, min_db), max_db).
struct KneeRule {
    float scale, widening_db, min_db, max_db;
};

// The waveshaper at drive d (0..1): tanh with k = 1 + drive × d and an even
// term of even × d; a drive of 0 leaves the signal untouched.
struct ShaperSlopes {
    float drive;
    float even;
};

// A mode that fixes the ratio and hardens the knee (FET's all buttons).
struct AllButtonsMode {
    float ratio;
    AttackLaw attack;
    ShaperSlopes shaper;
};

struct Character {
    std::string_view id;         // the parameter's stored name
    std::string_view name;       // the host's text
    const char* menu_text;       // the editor's drop-down text
    LevelLaw level;
    float rms_tau_s;             // the RMS laws' mean square, seconds
    KneeRule knee;
    AttackLaw attack;
    float slow_blend;            // the slow envelope's share of the release
    ShaperSlopes shaper;
    const AllButtonsMode* all_buttons;  // none: the switch does nothing
};

inline constexpr float kUnlimited = std::numeric_limits<float>::infinity();
inline constexpr KneeRule kKneeAsSet{1.0f, 0.0f, -kUnlimited, kUnlimited};

inline constexpr AllButtonsMode kFetAllButtons{20.0f, {0.15f, 0.05f, 50.0f}, {1.6f, 0.11f}};

//   id       name     menu     level law            RMS tau  knee                              attack                     slow  shaper          all buttons
inline constexpr auto kCharacters = std::to_array<Character>({
    {"clean", "Clean", "Clean", LevelLaw::PeakOrRms, 0.005f, kKneeAsSet,                        {1.0f, 0.1f, 100.0f},      0.0f, {0.0f, 0.0f},   nullptr},
    {"punch", "Punch", "Punch", LevelLaw::Peak,      0.0f,   kKneeAsSet,                        {1.25f, 0.5f, 120.0f},     0.0f, {0.35f, 0.0f},  nullptr},
    {"opto",  "Opto",  "Opto",  LevelLaw::SineRms,   0.015f, {1.0f, 4.0f, -kUnlimited, 24.0f},  {1.4f, 11.2f, 150.0f},     0.3f, {0.25f, 0.03f}, nullptr},
    {"fet",   "FET",   "Fet",   LevelLaw::OwnOutput, 0.0f,   {0.4f, 0.0f, 0.0f, kUnlimited},    {0.35f, 0.05f, 50.0f},     0.0f, {0.85f, 0.06f}, &kFetAllButtons},
});

inline constexpr size_t kStyleCount = kCharacters.size();

// A style as the engine takes it: an unknown one is Clean.
constexpr uint8_t known_style(uint32_t style) { return style < kStyleCount ? uint8_t(style) : uint8_t(kClean); }

constexpr const Character& character(uint32_t style) { return kCharacters[known_style(style)]; }

// The style's all-buttons mode where it has one and the switch is on; none otherwise.
constexpr const AllButtonsMode* all_buttons_of(uint32_t style, bool all_btn) {
    return all_btn ? character(style).all_buttons : nullptr;
}

// The RMS laws keep a mean square.
constexpr bool keeps_mean_square(uint32_t style) {
    const LevelLaw law = character(style).level;
    return law == LevelLaw::PeakOrRms || law == LevelLaw::SineRms;
}
// Whose level waits for its own last output, sample by sample.
constexpr bool reads_own_output(uint32_t style) { return character(style).level == LevelLaw::OwnOutput; }

// Whether a character's shaper, in either mode, bends at all or has an even term.
constexpr bool saturates(uint32_t style) {
    const Character& c = character(style);
    return c.shaper.drive != 0.0f || (c.all_buttons && c.all_buttons->shaper.drive != 0.0f);
}
constexpr bool has_even_term(uint32_t style) {
    const Character& c = character(style);
    return c.shaper.even != 0.0f || (c.all_buttons && c.all_buttons->shaper.even != 0.0f);
}

// f.template operator()<S>() for S = style as a constant, the style known
// (known_style): a chain of comparisons and direct calls, which the compiler
// may inline, where a table of pointers would stand between.
template <uint8_t S = 0, class F>
constexpr decltype(auto) with_style(uint8_t style, F&& f) {
    if constexpr (S + 1 < kStyleCount) {
        if (style != S) return with_style<uint8_t(S + 1)>(style, f);
    }
    return f.template operator()<S>();
}

// A character's attack time for the user's, ms.
constexpr float attack_time_ms(const AttackLaw& law, float set_ms) {
    const float scaled = law.scale * set_ms;
    const float at_least = law.min_ms < scaled ? scaled : law.min_ms;  // a NaN time takes the shortest
    return law.max_ms < at_least ? law.max_ms : at_least;
}

// A character's knee for the user's, dB.
constexpr float knee_db(const KneeRule& rule, float set_db) {
    const float knee = rule.scale * set_db + rule.widening_db;
    const float at_least = knee < rule.min_db ? rule.min_db : knee;  // a NaN knee stays NaN
    return rule.max_db < at_least ? rule.max_db : at_least;
}

// One field of every row, in table order.
template <class Field>
constexpr auto each_character(Field field) {
    std::array<decltype(field(kCharacters[0])), kStyleCount> values{};
    for (size_t i = 0; i < kStyleCount; ++i) values[i] = field(kCharacters[i]);
    return values;
}

}  // namespace veltrano
