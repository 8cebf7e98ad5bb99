#include "vst3/vst3_component.h"

#include <cmath>
#include <cstring>

#include "plugin/guarded.h"
#include "vst3/vst3_stream.h"
#include "vst3/vst3_strings.h"
#include "vst3/vst3_view.h"

namespace fw {
namespace {

using namespace vst3;

constexpr char kInputBusName[] = "Input";
constexpr char kSidechainBusName[] = "Sidechain Input";
constexpr char kOutputBusName[] = "Output";
constexpr int32 kSidechainBusIndex = 1;
// Text a host types for a value: far longer than any value text.
constexpr size_t kMaxEntryUnits = 1024;

SpeakerArrangement arrangement_for(uint32_t channels) {
    switch (channels) {
        case 1: return speaker::kMono;
        case 2: return speaker::kStereo;
        default: return speaker::kEmpty;
    }
}

bool layout_matches(const BusLayout& layout, const SpeakerArrangement* inputs, int32 num_ins,
                    const SpeakerArrangement* outputs, int32 num_outs) {
    const int32 wanted_ins = layout.sidechain_channels > 0 ? 2 : 1;
    if (num_ins != wanted_ins || num_outs != 1 || !inputs || !outputs) return false;
    const SpeakerArrangement main = arrangement_for(layout.main_channels);
    if (inputs[0] != main || outputs[0] != main) return false;
    return wanted_ins == 1 || inputs[1] == arrangement_for(layout.sidechain_channels);
}

void fill_bus(BusInfo& bus, BusDirection dir, uint32_t channels, std::string_view name, BusType type,
              uint32 flags) {
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = static_cast<int32>(channels);
    vst3_text::copy_utf16(name, bus.name);
    bus.busType = type;
    bus.flags = flags;
}

// A bus buffer the audio path can touch: every channel pointer present.
bool usable(const AudioBusBuffers& bus) {
    if (bus.numChannels <= 0 || !bus.channelBuffers32) return false;
    for (int32 c = 0; c < bus.numChannels; ++c)
        if (!bus.channelBuffers32[c]) return false;
    return true;
}

HostChannels channels_of(const AudioBusBuffers* bus) {
    if (!bus || bus->numChannels <= 0 || !bus->channelBuffers32) return {};
    return {bus->channelBuffers32, static_cast<uint32_t>(bus->numChannels)};
}

// The block's main buffers; the output must be usable.
HostAudio host_audio(ProcessData& data) {
    AudioBusBuffers& out = data.outputs[0];
    out.silenceFlags = 0;
    HostAudio audio;
    audio.main_in = channels_of(data.numInputs > 0 ? data.inputs : nullptr);
    audio.main_out = out.channelBuffers32;
    audio.main_out_count = static_cast<uint32_t>(out.numChannels);
    audio.frames = static_cast<uint32_t>(data.numSamples);
    return audio;
}

// Host calls that allocate (state documents, value texts) must not let an
// exception reach the host: a failed allocation reports kOutOfMemory, any
// other failure kResultFalse.
template <typename Call>
tresult guarded_call(Call call) noexcept {
    return fw::guarded(call, tresult{kResultFalse}, tresult{kOutOfMemory});
}

}  // namespace

// The plug-in is asked for its editor once, as it is constructed.
Vst3Component::Vst3Component()
    : instance_(create_plugin()),
      table_(instance_.params()),
      changes_(table_.size()),
      programs_(instance_.info().factory_presets, table_),
      editor_(instance_.plugin().create_editor()) {}

// ---- FUnknown ----------------------------------------------------------------

tresult Vst3Component::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid) return kNoInterface;
    if (same_uid(iid, FUnknown::iid) || same_uid(iid, IPluginBase::iid) || same_uid(iid, IComponent::iid))
        *obj = static_cast<IComponent*>(this);
    else if (same_uid(iid, IAudioProcessor::iid))
        *obj = static_cast<IAudioProcessor*>(this);
    else if (same_uid(iid, IProcessContextRequirements::iid))
        *obj = static_cast<IProcessContextRequirements*>(this);
    else if (same_uid(iid, IEditController::iid))
        *obj = static_cast<IEditController*>(this);
    else if (same_uid(iid, IUnitInfo::iid))
        *obj = static_cast<IUnitInfo*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 Vst3Component::addRef() { return ref_count_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Vst3Component::release() {
    const uint32 left = ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// ---- IPluginBase ---------------------------------------------------------------

// A host initialises the object once as component and may do so again as
// controller; both are the same, and nothing needs the host context.
tresult Vst3Component::initialize(FUnknown*) { return kResultOk; }

tresult Vst3Component::terminate() {
    instance_.deactivate();
    setter_.set_handler(nullptr);  // the host's handler may hold a reference on us
    return kResultOk;
}

// ---- IComponent ------------------------------------------------------------------

// The controller is this object; there is no separate controller class.
tresult Vst3Component::getControllerClassId(TUID class_id) {
    if (class_id) std::memset(class_id, 0, sizeof(TUID));
    return kResultFalse;
}

tresult Vst3Component::setIoMode(IoMode) { return kNotImplemented; }

int32 Vst3Component::getBusCount(MediaType type, BusDirection dir) {
    if (type != kAudio) return 0;
    if (dir == kInput) return has_sidechain() ? 2 : 1;
    return dir == kOutput ? 1 : 0;
}

tresult Vst3Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (type != kAudio || index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    const BusLayout& current = layout();
    if (dir == kOutput)
        fill_bus(bus, dir, current.main_channels, kOutputBusName, kMain, BusInfo::kDefaultActive);
    else if (index == 0)
        fill_bus(bus, dir, current.main_channels, kInputBusName, kMain, BusInfo::kDefaultActive);
    else
        fill_bus(bus, dir, current.sidechain_channels, kSidechainBusName, kAux, 0);
    return kResultOk;
}

tresult Vst3Component::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult Vst3Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if (type != kAudio || index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    // The main buses always run; only the sidechain is optional.
    if (dir == kInput && index == kSidechainBusIndex) sidechain_bus_active_ = state != 0;
    return kResultOk;
}

tresult Vst3Component::setActive(TBool state) {
    if (!state) {
        instance_.deactivate();
        return kResultOk;
    }
    return guarded_call([&] {
        return instance_.activate(layout(), static_cast<float>(sample_rate_), max_frames_) ? kResultOk : kResultFalse;
    });
}

tresult Vst3Component::set_component_state(IBStream* state) {
    return guarded_call([&] {
        const auto document = vst3_stream::read_to_end(state);
        if (!document) return kResultFalse;
        return instance_.load_state(*document) ? kResultOk : kResultFalse;
    });
}

tresult Vst3Component::get_component_state(IBStream* state) {
    return guarded_call([&] {
        const auto document = instance_.save_state();
        if (!document) return kResultFalse;
        return vst3_stream::write_all(state, *document) ? kResultOk : kResultFalse;
    });
}

// ---- IAudioProcessor -----------------------------------------------------------

tresult Vst3Component::setBusArrangements(SpeakerArrangement* inputs, int32 num_ins, SpeakerArrangement* outputs,
                                          int32 num_outs) {
    if (instance_.active()) return kResultFalse;
    const auto layouts = instance_.info().layouts;
    for (size_t i = 0; i < layouts.size(); ++i) {
        if (!layout_matches(layouts[i], inputs, num_ins, outputs, num_outs)) continue;
        if (i != layout_index_) sidechain_bus_active_ = false;
        layout_index_ = i;
        return kResultTrue;
    }
    return kResultFalse;
}

tresult Vst3Component::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (index < 0 || index >= getBusCount(kAudio, dir)) return kInvalidArgument;
    const BusLayout& current = layout();
    arr = arrangement_for(dir == kInput && index == kSidechainBusIndex ? current.sidechain_channels
                                                                       : current.main_channels);
    return kResultOk;
}

tresult Vst3Component::canProcessSampleSize(int32 symbolic_sample_size) {
    return symbolic_sample_size == kSample32 ? kResultTrue : kResultFalse;
}

tresult Vst3Component::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    if (!(setup.sampleRate > 0.0) || !std::isfinite(setup.sampleRate)) return kInvalidArgument;
    sample_rate_ = setup.sampleRate;
    max_frames_ = setup.maxSamplesPerBlock > 0 ? static_cast<uint32_t>(setup.maxSamplesPerBlock) : 0;
    return kResultOk;
}

tresult Vst3Component::setProcessing(TBool state) {
    if (state)
        instance_.start_processing();
    else
        instance_.stop_processing();
    return kResultOk;
}

tresult Vst3Component::process(ProcessData& data) {
    if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
    const bool has_audio = data.numSamples > 0 && data.numOutputs > 0 && data.outputs && usable(data.outputs[0]);
    // A program chosen in the block sets its preset from the block's start.
    if (const auto program = programs_.change_in(data.inputParameterChanges)) select_program(*program);
    changes_.start(data.inputParameterChanges, table_);
    if (has_audio && process_audio(data)) return kResultOk;
    // A parameter flush (no samples), or audio the instance refused (before
    // activation, say): the changes apply, the audio passes unprocessed.
    while (changes_.next_offset() != Vst3ParamChangeCursor::kNoEvent) changes_.apply_next();
    if (has_audio) copy_main_to_outputs(host_audio(data));
    return kResultOk;
}

bool Vst3Component::process_audio(ProcessData& data) noexcept {
    HostAudio audio = host_audio(data);
    const bool sidechain_present = has_sidechain() && sidechain_bus_active_ && data.numInputs > kSidechainBusIndex &&
                                   data.inputs && usable(data.inputs[kSidechainBusIndex]);
    if (sidechain_present) audio.sidechain = channels_of(&data.inputs[kSidechainBusIndex]);
    instance_.start_if_stopped();
    return instance_.process(audio, changes_);
}

// ---- IEditController ------------------------------------------------------------

// The host hands the component's state to the controller after setState; this
// object already holds it.
tresult Vst3Component::setComponentState(IBStream*) { return kResultOk; }

int32 Vst3Component::getParameterCount() { return static_cast<int32>(table_.size()) + (programs_.empty() ? 0 : 1); }

tresult Vst3Component::getParameterInfo(int32 index, ParameterInfo& info) {
    if (index >= 0 && size_t(index) == table_.size() && !programs_.empty()) {
        programs_.fill_parameter_info(info);
        return kResultOk;
    }
    if (index < 0 || size_t(index) >= table_.size()) return kInvalidArgument;
    const Param& param = *table_.entry(uint32_t(index)).param;
    info.id = param.host_id();
    vst3_text::copy_utf16(param.name(), info.title);
    vst3_text::copy_utf16(param.name(), info.shortTitle);
    vst3_text::copy_utf16(param.kind() == ParamKind::Float ? param.unit() : std::string_view{}, info.units);
    info.stepCount = static_cast<int32>(param.step_count());
    info.defaultNormalizedValue = param.default_normalized();
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate;
    return kResultOk;
}

tresult Vst3Component::getParamStringByValue(ParamID id, ParamValue normalized, String128 string) {
    if (programs_.is_program_param(id) && string && !std::isnan(normalized)) {
        vst3_text::copy_utf16(programs_.name(programs_.index_of(normalized)), string, 128);
        return kResultOk;
    }
    const Param* param = table_.find(id);
    if (!param || !string || std::isnan(normalized)) return kInvalidArgument;
    return guarded_call([&] {
        vst3_text::copy_utf16(param->format(param->to_plain(normalized)), string, 128);
        return kResultOk;
    });
}

tresult Vst3Component::getParamValueByString(ParamID id, TChar* string, ParamValue& normalized) {
    const Param* param = table_.find(id);
    if ((!param && !programs_.is_program_param(id)) || !string) return kInvalidArgument;
    return guarded_call([&] {
        if (!param) {
            const auto index = programs_.index_named(vst3_text::to_utf8(string, kMaxEntryUnits));
            if (index) normalized = programs_.normalized_of(*index);
            return index ? kResultOk : kResultFalse;
        }
        const auto plain = param->parse(vst3_text::to_utf8(string, kMaxEntryUnits));
        if (!plain) return kResultFalse;
        normalized = param->to_normalized(*plain);
        return kResultOk;
    });
}

ParamValue Vst3Component::normalizedParamToPlain(ParamID id, ParamValue normalized) {
    if (programs_.is_program_param(id)) return double(programs_.index_of(normalized));
    const Param* param = table_.find(id);
    return param ? param->to_plain(normalized) : normalized;
}

ParamValue Vst3Component::plainParamToNormalized(ParamID id, ParamValue plain) {
    if (programs_.is_program_param(id)) return plain > 0.0 ? programs_.normalized_of(size_t(std::lround(plain))) : 0.0;
    const Param* param = table_.find(id);
    return param ? param->to_normalized(plain) : plain;
}

ParamValue Vst3Component::getParamNormalized(ParamID id) {
    if (programs_.is_program_param(id)) return programs_.current();
    const Param* param = table_.find(id);
    return param ? param->normalized() : 0.0;
}

tresult Vst3Component::setParamNormalized(ParamID id, ParamValue value) {
    if (programs_.is_program_param(id)) {
        if (std::isnan(value)) return kInvalidArgument;
        // A preset moved the other parameters: the host reads them again.
        IComponentHandler* handler = setter_.handler();
        if (select_program(value) && handler) handler->restartComponent(kParamValuesChanged);
        return kResultOk;
    }
    Param* param = table_.find(id);
    if (!param || std::isnan(value)) return kInvalidArgument;
    param->set_normalized(value);
    return kResultOk;
}

tresult Vst3Component::setComponentHandler(IComponentHandler* handler) {
    setter_.set_handler(handler);
    return kResultOk;
}

IPlugView* Vst3Component::createView(FIDString name) {
    if (!editor_ || view_exists_ || !name || std::strcmp(name, kEditorViewType) != 0) return nullptr;
    return guarded(
        [&]() -> IPlugView* {
            IPlugView* view = new Vst3View(*this);
            view_exists_ = true;
            return view;
        },
        nullptr);
}

}  // namespace fw
