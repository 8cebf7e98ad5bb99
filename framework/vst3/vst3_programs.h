#pragma once
// The factory presets as a VST3 host's program list: one list on the root
// unit, chosen through a program-change parameter listed after the plug-in's
// own parameters.

#include <atomic>
#include <optional>
#include <span>
#include <string_view>

#include "plugin/param_lookup.h"
#include "plugin/plugin.h"
#include "vst3/vst3_abi.h"

namespace fw {

class Vst3Programs {
public:
    static constexpr vst3::ProgramListID kListId = 1;
    static constexpr std::string_view kListName = "Factory Presets";

    // The parameter's id follows the host-id rule, moved on past any
    // parameter of the plug-in that already has it.
    Vst3Programs(std::span<const FactoryPreset> presets, const ParamLookup& table);

    bool empty() const { return presets_.empty(); }
    vst3::int32 count() const { return static_cast<vst3::int32>(presets_.size()); }
    bool is_program_param(vst3::ParamID id) const { return !empty() && id == param_id_; }
    vst3::ParamID param_id() const { return param_id_; }
    void fill_parameter_info(vst3::ParameterInfo& info) const;

    // Index by the nearest step of a normalized value, and back.
    size_t index_of(double normalized) const;
    double normalized_of(size_t index) const;
    std::optional<size_t> index_named(std::string_view name) const;
    std::string_view name(size_t index) const { return presets_[index].name; }

    // The program chosen last, as the parameter's normalized value.
    double current() const { return current_.load(std::memory_order_relaxed); }
    void set_current(double normalized) { current_.store(normalized, std::memory_order_relaxed); }

    // Audio thread: the last program point among a block's changes.
    std::optional<double> change_in(vst3::IParameterChanges* changes) const noexcept;

private:
    std::span<const FactoryPreset> presets_;
    vst3::ParamID param_id_;
    std::atomic<double> current_{0.0};
};

}  // namespace fw
