#include "editor/ab_compare.h"

#include "comp_params.h"

namespace veltrano::editor {
namespace {

template <typename Enum>
Enum variant_of(const fw::EnumParam& param) {
    return static_cast<Enum>(engine_index(param.index(), static_cast<uint32_t>(param.variants().size())));
}

SettingsSnapshot& active_slot(EditorState& state) { return state.b_active ? state.slot_b : state.slot_a; }
SettingsSnapshot& inactive_slot(EditorState& state) { return state.b_active ? state.slot_a : state.slot_b; }

}  // namespace

SettingsSnapshot capture_snapshot(const CompParams& p) {
    return {
        .name = kCapturedName,
        .thresh = p.thresh.plain(),
        .ratio = p.ratio.plain(),
        .knee = p.knee.plain(),
        .range = p.range.plain(),
        .atk = p.atk.plain(),
        .hold = p.hold.plain(),
        .rel = p.rel.plain(),
        .makeup = p.makeup.plain(),
        .mix = p.mix.plain(),
        .sc_hpf = p.sc_hpf.plain(),
        .sc_lpf = p.sc_lpf.plain(),
        .style = variant_of<Style>(p.style),
        .stereo_mode = variant_of<StereoMode>(p.stereo_mode),
        .split = variant_of<SplitMode>(p.split),
        .auto_rel = p.auto_rel.on(),
        .auto_makeup = p.auto_makeup.on(),
        .loud_match = p.loud_match.on(),
        .all_btn = p.all_btn.on(),
    };
}

void toggle_ab(EditorState& state, CompParams& params, fw::ParamSetter& setter) {
    active_slot(state) = capture_snapshot(params);
    apply_snapshot(inactive_slot(state), params, setter);
    state.b_active = !state.b_active;
}

void copy_ab(EditorState& state, const CompParams& params) { inactive_slot(state) = capture_snapshot(params); }

const char* ab_label(bool b_active) { return b_active ? "A / [B]" : "[A] / B"; }

}  // namespace veltrano::editor
