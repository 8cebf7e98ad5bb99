#pragma once
// The compressor's parameter set: 22 host parameters in declaration order and
// the persisted editor window size.

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/characters.h"
#include "plugin/editor_window_state.h"
#include "plugin/plugin.h"

namespace veltrano {

enum class StereoMode : uint8_t { Stereo, DualMono, Mid, Side };
enum class SidechainSource : uint8_t { Internal, External };
enum class SplitMode : uint8_t { Full, Transient, Sustain };

using fw::EditorWindowState;
using fw::WindowSize;

inline constexpr WindowSize kDefaultEditorSize{880, 500};

// Enum indices as the engine sees them; anything out of range is index 0.
inline uint8_t engine_index(uint32_t index, uint32_t count) { return index < count ? uint8_t(index) : 0; }

class CompParams final : public fw::ParamSet {
public:
    static constexpr std::string_view kEditorStateField = "editor-state";

    CompParams();

    fw::EnumParam style;
    fw::EnumParam stereo_mode;
    fw::EnumParam sc_src;
    fw::EnumParam split;
    fw::BoolParam loud_match;
    fw::BoolParam sc_listen;
    fw::FloatParam thresh;
    fw::FloatParam ratio;
    fw::FloatParam knee;
    fw::FloatParam range;
    fw::FloatParam atk;
    fw::FloatParam hold;
    fw::FloatParam rel;
    fw::BoolParam auto_rel;
    fw::FloatParam makeup;
    fw::BoolParam auto_makeup;
    fw::FloatParam mix;
    fw::FloatParam sc_hpf;
    fw::FloatParam sc_lpf;
    fw::BoolParam all_btn;
    fw::BoolParam bypass;
    fw::BoolParam hq;  // appended: earlier documents and automation keep their indices

    EditorWindowState editor_state{kDefaultEditorSize};
    // Counts every change of a parameter above (see Param::count_changes_in).
    std::atomic<uint32_t> changes{0};

    std::span<const fw::ParamEntry> param_map() const override { return map_; }
    fw::PersistedFields serialize_fields() const override;
    void deserialize_fields(const fw::PersistedFields& fields) override;

private:
    std::array<fw::ParamEntry, 22> map_;
};

}  // namespace veltrano
