#include "vst3/vst3_programs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vst3/vst3_component.h"
#include "vst3/vst3_strings.h"

namespace fw {
namespace {

using namespace vst3;

constexpr std::string_view kProgramParamId = "program";
constexpr std::string_view kProgramParamName = "Program";
constexpr std::string_view kRootUnitName = "Root";

ParamID free_param_id(const ParamLookup& table) {
    ParamID id = host_id_of(kProgramParamId);
    while (table.find(id) != nullptr) id = (id + 1) & 0x7FFFFFFFu;
    return id;
}

}  // namespace

Vst3Programs::Vst3Programs(std::span<const FactoryPreset> presets, const ParamLookup& table)
    : presets_(presets), param_id_(free_param_id(table)) {}

void Vst3Programs::fill_parameter_info(ParameterInfo& info) const {
    info.id = param_id_;
    vst3_text::copy_utf16(kProgramParamName, info.title);
    vst3_text::copy_utf16(kProgramParamName, info.shortTitle);
    vst3_text::copy_utf16({}, info.units);
    info.stepCount = count() - 1;
    info.defaultNormalizedValue = 0.0;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange;
}

size_t Vst3Programs::index_of(double normalized) const {
    if (presets_.size() < 2 || !(normalized > 0.0)) return 0;
    const double steps = double(presets_.size() - 1);
    return static_cast<size_t>(std::lround(std::min(normalized, 1.0) * steps));
}

double Vst3Programs::normalized_of(size_t index) const {
    if (presets_.size() < 2) return 0.0;
    return double(std::min(index, presets_.size() - 1)) / double(presets_.size() - 1);
}

std::optional<size_t> Vst3Programs::index_named(std::string_view name) const {
    const auto found = std::ranges::find(presets_, name, &FactoryPreset::name);
    if (found == presets_.end()) return std::nullopt;
    return static_cast<size_t>(found - presets_.begin());
}

std::optional<double> Vst3Programs::change_in(IParameterChanges* changes) const noexcept {
    if (empty() || changes == nullptr) return std::nullopt;
    std::optional<double> last;
    for (int32 i = 0; i < changes->getParameterCount(); ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr || queue->getParameterId() != param_id_) continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        const int32 points = queue->getPointCount();
        if (points > 0 && queue->getPoint(points - 1, offset, value) == kResultOk && !std::isnan(value)) last = value;
    }
    return last;
}

// ---- The component's IUnitInfo: one root unit with the one program list.

// Only a program other than the current one sets its preset: a host that
// plays back every parameter's recorded value, this one last, would
// otherwise undo the values it had just restored.
bool Vst3Component::select_program(double normalized) noexcept {
    if (programs_.empty() || std::isnan(normalized)) return false;
    const size_t index = programs_.index_of(normalized);
    if (index == programs_.index_of(programs_.current())) return false;
    instance_.load_factory_preset(index);
    programs_.set_current(programs_.normalized_of(index));
    return true;
}

int32 Vst3Component::getUnitCount() { return 1; }

tresult Vst3Component::getUnitInfo(int32 unit_index, UnitInfo& info) {
    if (unit_index != 0) return kInvalidArgument;
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    vst3_text::copy_utf16(kRootUnitName, info.name);
    info.programListId = programs_.empty() ? kNoProgramListId : Vst3Programs::kListId;
    return kResultOk;
}

int32 Vst3Component::getProgramListCount() { return programs_.empty() ? 0 : 1; }

tresult Vst3Component::getProgramListInfo(int32 list_index, ProgramListInfo& info) {
    if (list_index != 0 || programs_.empty()) return kInvalidArgument;
    info.id = Vst3Programs::kListId;
    vst3_text::copy_utf16(Vst3Programs::kListName, info.name);
    info.programCount = programs_.count();
    return kResultOk;
}

tresult Vst3Component::getProgramName(ProgramListID list_id, int32 program_index, String128 name) {
    if (list_id != Vst3Programs::kListId || program_index < 0 || program_index >= programs_.count() || !name)
        return kInvalidArgument;
    vst3_text::copy_utf16(programs_.name(size_t(program_index)), name, 128);
    return kResultOk;
}

tresult Vst3Component::getProgramInfo(ProgramListID, int32, CString, String128) { return kResultFalse; }
tresult Vst3Component::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }
tresult Vst3Component::getProgramPitchName(ProgramListID, int32, int16, String128) { return kResultFalse; }
UnitID Vst3Component::getSelectedUnit() { return kRootUnitId; }
tresult Vst3Component::selectUnit(UnitID unit_id) { return unit_id == kRootUnitId ? kResultOk : kInvalidArgument; }
tresult Vst3Component::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unit_id) {
    unit_id = kRootUnitId;
    return kResultOk;
}
tresult Vst3Component::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace fw
