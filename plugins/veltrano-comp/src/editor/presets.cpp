#include "editor/presets.h"

namespace veltrano::editor {
namespace {

// One gesture that sets `plain` through the parameter's own normalization
// (a float's range, an enum's index over its variants, a bool's 0 or 1).
void set_plain(fw::ParamSetter& setter, fw::Param& param, float plain) {
    setter.set_once(param, param.to_normalized(plain));
}

template <typename Enum>
float index_of(Enum value) {
    return static_cast<float>(static_cast<uint8_t>(value));
}

float on_off(bool on) { return on ? 1.0f : 0.0f; }

}  // namespace

void apply_snapshot(const SettingsSnapshot& s, CompParams& p, fw::ParamSetter& setter) {
    set_plain(setter, p.style, index_of(s.style));
    set_plain(setter, p.stereo_mode, index_of(s.stereo_mode));
    set_plain(setter, p.split, index_of(s.split));
    set_plain(setter, p.sc_src, index_of(SidechainSource::Internal));
    set_plain(setter, p.thresh, s.thresh);
    set_plain(setter, p.ratio, s.ratio);
    set_plain(setter, p.knee, s.knee);
    set_plain(setter, p.range, s.range);
    set_plain(setter, p.atk, s.atk);
    set_plain(setter, p.hold, s.hold);
    set_plain(setter, p.rel, s.rel);
    set_plain(setter, p.auto_rel, on_off(s.auto_rel));
    set_plain(setter, p.makeup, s.makeup);
    set_plain(setter, p.auto_makeup, on_off(s.auto_makeup));
    set_plain(setter, p.loud_match, on_off(s.loud_match));
    set_plain(setter, p.all_btn, on_off(s.all_btn));
    set_plain(setter, p.mix, s.mix);
    set_plain(setter, p.sc_hpf, s.sc_hpf);
    set_plain(setter, p.sc_lpf, s.sc_lpf);
}

const char* preset_label(size_t preset_index) {
    return preset_index < FACTORY_PRESETS.size() ? FACTORY_PRESETS[preset_index].name : FACTORY_PRESETS[0].name;
}

}  // namespace veltrano::editor
