#pragma once
// The compressor's parameter set: 21 host parameters in declaration order and
// the persisted editor window size.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "plugin/plugin.h"

namespace veltrano {

enum class Style : uint8_t { Clean, Punch, Opto, Fet };
enum class StereoMode : uint8_t { Stereo, DualMono, Mid, Side };
enum class SidechainSource : uint8_t { Internal, External };
enum class SplitMode : uint8_t { Full, Transient, Sustain };

struct WindowSize {
    uint32_t width;
    uint32_t height;
    bool operator==(const WindowSize&) const = default;
};

// The editor window's size, saved as the field "editor-state". The size is
// packed into one atomic cell so the GUI thread and a state load never tear it.
class EditorWindowState {
public:
    static constexpr WindowSize kDefaultSize{880, 500};

    WindowSize size() const { return unpack(size_.load(std::memory_order_relaxed)); }
    void set_size(WindowSize size) { size_.store(pack(size), std::memory_order_relaxed); }

    std::optional<WindowSize> requested_size;  // GUI thread only
    bool open = false;                         // GUI thread only

    // Compact JSON text of the size, and its reader (false: size kept).
    std::string serialize() const;
    bool deserialize(std::string_view text);

private:
    static uint64_t pack(WindowSize s) { return (uint64_t(s.width) << 32) | s.height; }
    static WindowSize unpack(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v)}; }
    std::atomic<uint64_t> size_{pack(kDefaultSize)};
};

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

    EditorWindowState editor_state;

    std::span<const fw::ParamEntry> param_map() const override { return map_; }
    fw::PersistedFields serialize_fields() const override;
    void deserialize_fields(const fw::PersistedFields& fields) override;

private:
    std::array<fw::ParamEntry, 21> map_;
};

}  // namespace veltrano
