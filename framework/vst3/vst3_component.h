#pragma once
// One plug-in instance as a VST3 single-component object: the component, the
// audio processor and the edit controller are the same object, so a host
// finds the controller by asking the component for it and no connection
// between two halves is needed.

#include <atomic>
#include <memory>

#include "plugin/editor.h"
#include "plugin/host_audio.h"
#include "plugin/instance.h"
#include "vst3/vst3_abi.h"
#include "vst3/vst3_param_setter.h"
#include "vst3/vst3_params.h"
#include "vst3/vst3_programs.h"

namespace fw {

// IComponent and IEditController both declare setState and getState with the
// same signature; these layers give each its own member in the object below.
struct Vst3ComponentStateSlots : vst3::IComponent {
    vst3::tresult VST3_API setState(vst3::IBStream* state) final { return set_component_state(state); }
    vst3::tresult VST3_API getState(vst3::IBStream* state) final { return get_component_state(state); }
    virtual vst3::tresult set_component_state(vst3::IBStream* state) = 0;
    virtual vst3::tresult get_component_state(vst3::IBStream* state) = 0;

protected:
    ~Vst3ComponentStateSlots() = default;
};

struct Vst3ControllerStateSlots : vst3::IEditController {
    vst3::tresult VST3_API setState(vst3::IBStream* state) final { return set_controller_state(state); }
    vst3::tresult VST3_API getState(vst3::IBStream* state) final { return get_controller_state(state); }
    virtual vst3::tresult set_controller_state(vst3::IBStream* state) = 0;
    virtual vst3::tresult get_controller_state(vst3::IBStream* state) = 0;

protected:
    ~Vst3ControllerStateSlots() = default;
};

class Vst3Component final : public Vst3ComponentStateSlots,
                            public vst3::IAudioProcessor,
                            public vst3::IProcessContextRequirements,
                            public Vst3ControllerStateSlots,
                            public vst3::IUnitInfo {
public:
    Vst3Component();
    Vst3Component(const Vst3Component&) = delete;
    Vst3Component& operator=(const Vst3Component&) = delete;

    // For the editor view: gestures that reach the host's component handler,
    // and the editor the plug-in made for this instance (null: none).
    ParamSetter& param_setter() { return setter_; }
    Editor* editor() { return editor_.get(); }
    // From the view as it goes: a new one may be created.
    void view_released() { view_exists_ = false; }
    PluginInstance& instance() { return instance_; }

    // FUnknown
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_API addRef() override;
    vst3::uint32 VST3_API release() override;

    // IPluginBase (shared by the component and the controller)
    vst3::tresult VST3_API initialize(vst3::FUnknown* context) override;
    vst3::tresult VST3_API terminate() override;

    // IComponent
    vst3::tresult VST3_API getControllerClassId(vst3::TUID class_id) override;
    vst3::tresult VST3_API setIoMode(vst3::IoMode mode) override;
    vst3::int32 VST3_API getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult VST3_API getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                      vst3::BusInfo& bus) override;
    vst3::tresult VST3_API getRoutingInfo(vst3::RoutingInfo& in_info, vst3::RoutingInfo& out_info) override;
    vst3::tresult VST3_API activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                       vst3::TBool state) override;
    vst3::tresult VST3_API setActive(vst3::TBool state) override;
    // The state document alone, read up to the stream's end.
    vst3::tresult set_component_state(vst3::IBStream* state) override;
    vst3::tresult get_component_state(vst3::IBStream* state) override;

    // IAudioProcessor
    vst3::tresult VST3_API setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 num_ins,
                                              vst3::SpeakerArrangement* outputs, vst3::int32 num_outs) override;
    vst3::tresult VST3_API getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                             vst3::SpeakerArrangement& arr) override;
    vst3::tresult VST3_API canProcessSampleSize(vst3::int32 symbolic_sample_size) override;
    vst3::uint32 VST3_API getLatencySamples() override { return 0; }
    vst3::tresult VST3_API setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult VST3_API setProcessing(vst3::TBool state) override;
    vst3::tresult VST3_API process(vst3::ProcessData& data) override;
    vst3::uint32 VST3_API getTailSamples() override { return 0; }

    // IProcessContextRequirements: the processor reads no transport context.
    vst3::uint32 VST3_API getProcessContextRequirements() override { return 0; }

    // IEditController
    vst3::tresult VST3_API setComponentState(vst3::IBStream* state) override;
    // The controller keeps nothing of its own: its state is empty.
    vst3::tresult set_controller_state(vst3::IBStream*) override { return vst3::kResultOk; }
    vst3::tresult get_controller_state(vst3::IBStream*) override { return vst3::kResultOk; }
    vst3::int32 VST3_API getParameterCount() override;
    vst3::tresult VST3_API getParameterInfo(vst3::int32 index, vst3::ParameterInfo& info) override;
    vst3::tresult VST3_API getParamStringByValue(vst3::ParamID id, vst3::ParamValue normalized,
                                                 vst3::String128 string) override;
    vst3::tresult VST3_API getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                                 vst3::ParamValue& normalized) override;
    vst3::ParamValue VST3_API normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue normalized) override;
    vst3::ParamValue VST3_API plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) override;
    vst3::ParamValue VST3_API getParamNormalized(vst3::ParamID id) override;
    vst3::tresult VST3_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3_API setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* VST3_API createView(vst3::FIDString name) override;

    // IUnitInfo: the root unit with the factory presets as its program list.
    vst3::int32 VST3_API getUnitCount() override;
    vst3::tresult VST3_API getUnitInfo(vst3::int32 unit_index, vst3::UnitInfo& info) override;
    vst3::int32 VST3_API getProgramListCount() override;
    vst3::tresult VST3_API getProgramListInfo(vst3::int32 list_index, vst3::ProgramListInfo& info) override;
    vst3::tresult VST3_API getProgramName(vst3::ProgramListID list_id, vst3::int32 program_index,
                                          vst3::String128 name) override;
    vst3::tresult VST3_API getProgramInfo(vst3::ProgramListID list_id, vst3::int32 program_index,
                                          vst3::CString attribute_id, vst3::String128 attribute_value) override;
    vst3::tresult VST3_API hasProgramPitchNames(vst3::ProgramListID list_id, vst3::int32 program_index) override;
    vst3::tresult VST3_API getProgramPitchName(vst3::ProgramListID list_id, vst3::int32 program_index,
                                               vst3::int16 midi_pitch, vst3::String128 name) override;
    vst3::UnitID VST3_API getSelectedUnit() override;
    vst3::tresult VST3_API selectUnit(vst3::UnitID unit_id) override;
    vst3::tresult VST3_API getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 bus_index,
                                        vst3::int32 channel, vst3::UnitID& unit_id) override;
    vst3::tresult VST3_API setUnitProgramData(vst3::int32 list_or_unit_id, vst3::int32 program_index,
                                              vst3::IBStream* data) override;

private:
    ~Vst3Component() = default;

    const BusLayout& layout() const { return instance_.info().layouts[layout_index_]; }
    bool has_sidechain() const { return layout().sidechain_channels > 0; }
    // Sets the factory preset nearest the program parameter's value unless it
    // is the current one; true when it set one. Any thread.
    bool select_program(double normalized) noexcept;
    // The block through the instance; false when it refused the block.
    bool process_audio(vst3::ProcessData& data) noexcept;

    std::atomic<vst3::uint32> ref_count_{1};
    PluginInstance instance_;
    ParamLookup table_;
    Vst3ParamChangeCursor changes_;
    Vst3ParamSetter setter_;
    Vst3Programs programs_;
    std::unique_ptr<Editor> editor_;
    bool view_exists_ = false;  // one view at a time shows the one editor (GUI thread)
    size_t layout_index_ = 0;
    bool sidechain_bus_active_ = false;  // auxiliary buses start inactive
    double sample_rate_ = 44100.0;
    uint32_t max_frames_ = 0;  // as announced; longer shared blocks still play right
};

}  // namespace fw
