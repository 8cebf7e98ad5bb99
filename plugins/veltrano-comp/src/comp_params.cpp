#include "comp_params.h"

#include "dsp/characters.h"

namespace veltrano {
namespace {

using fw::EnumVariant;
using fw::FloatSpec;
using fw::Mapping;
using fw::TextStyle;

// 2^-1.5 as single precision (bits 0x3EB504F3).
constexpr float kSkewSteep = 0.35355338f;
constexpr float kSkewQuarter = 0.25f;

constexpr auto kStyles = each_character([](const Character& c) { return EnumVariant{c.id, c.name}; });
constexpr EnumVariant kStereoModes[] = {
    {"stereo", "Stereo"}, {"dual_mono", "Dual Mono"}, {"mid", "Mid Only"}, {"side", "Side Only"}};
constexpr EnumVariant kSources[] = {{"internal", "Internal"}, {"external", "External"}};
constexpr EnumVariant kSplits[] = {{"full", "Full"}, {"transient", "Transient"}, {"sustain", "Sustain"}};

//                               id        name        min    max      mapping          skew          default   unit   text                  dec smoothed
constexpr FloatSpec kThresh{"thresh", "Threshold", -48.0f, 0.0f, Mapping::Linear, 1.0f, -18.0f, " dB", TextStyle::Rounded, 1, true};
constexpr FloatSpec kRatio{"ratio", "Ratio", 1.0f, 20.0f, Mapping::Skewed, kSkewSteep, 4.0f, ":1", TextStyle::Rounded, 1, true};
constexpr FloatSpec kKnee{"knee", "Knee", 0.0f, 18.0f, Mapping::Linear, 1.0f, 6.0f, " dB", TextStyle::Rounded, 1, false};
constexpr FloatSpec kRange{"range", "Range", 0.0f, 36.0f, Mapping::Linear, 1.0f, 36.0f, " dB", TextStyle::Rounded, 1, false};
constexpr FloatSpec kAtk{"atk", "Attack", 0.1f, 100.0f, Mapping::Skewed, kSkewQuarter, 10.0f, " ms", TextStyle::Rounded, 1, false};
constexpr FloatSpec kHold{"hold", "Hold", 0.0f, 250.0f, Mapping::Skewed, kSkewQuarter, 0.0f, " ms", TextStyle::Rounded, 0, false};
constexpr FloatSpec kRel{"rel", "Release", 10.0f, 1000.0f, Mapping::Skewed, kSkewQuarter, 120.0f, " ms", TextStyle::Rounded, 0, false};
constexpr FloatSpec kMakeup{"makeup", "Makeup", -12.0f, 24.0f, Mapping::Linear, 1.0f, 0.0f, " dB", TextStyle::Rounded, 1, true};
constexpr FloatSpec kMix{"mix", "Mix", 0.0f, 1.0f, Mapping::Linear, 1.0f, 1.0f, "", TextStyle::Percent, 0, true};
constexpr FloatSpec kScHpf{"sc_hpf", "SC HPF", 20.0f, 300.0f, Mapping::Skewed, kSkewSteep, 20.0f, "", TextStyle::HertzKilo, 0, false};
constexpr FloatSpec kScLpf{"sc_lpf", "SC LPF", 2000.0f, 20000.0f, Mapping::Skewed, kSkewSteep, 20000.0f, "", TextStyle::HertzKilo, 1, false};

}  // namespace

CompParams::CompParams()
    : style("style", "Style", kStyles, 0),
      stereo_mode("stereo_mode", "Stereo Mode", kStereoModes, 0),
      sc_src("sc_src", "Sidechain Source", kSources, 0),
      split("split", "Split Mode", kSplits, 0),
      loud_match("loud_match", "Loudness Match", false),
      sc_listen("sc_listen", "SC Audition", false),
      thresh(kThresh),
      ratio(kRatio),
      knee(kKnee),
      range(kRange),
      atk(kAtk),
      hold(kHold),
      rel(kRel),
      auto_rel("auto_rel", "Auto Release", false),
      makeup(kMakeup),
      auto_makeup("auto_makeup", "Auto Makeup", false),
      mix(kMix),
      sc_hpf(kScHpf),
      sc_lpf(kScLpf),
      all_btn("all_btn", "FET All-Buttons", false),
      bypass("bypass", "Bypass", false),
      hq("hq", "HQ", false) {
    fw::Param* const in_order[] = {&style,  &stereo_mode, &sc_src, &split,  &loud_match, &sc_listen,   &thresh,
                                   &ratio,  &knee,        &range,  &atk,    &hold,       &rel,         &auto_rel,
                                   &makeup, &auto_makeup, &mix,    &sc_hpf, &sc_lpf,     &all_btn,     &bypass,
                                   &hq};
    for (size_t i = 0; i < map_.size(); ++i) {
        const bool monitoring = in_order[i] == &sc_listen || in_order[i] == &bypass;
        map_[i] = {in_order[i]->id(), in_order[i], "", !monitoring};
        in_order[i]->count_changes_in(changes);
    }
}

fw::PersistedFields CompParams::serialize_fields() const {
    return {{std::string(kEditorStateField), editor_state.serialize()}};
}

void CompParams::deserialize_fields(const fw::PersistedFields& fields) {
    const auto found = fields.find(std::string(kEditorStateField));
    if (found != fields.end()) editor_state.deserialize(found->second);
}

}  // namespace veltrano
