// The library through `GetPluginFactory` (bracketed by the module calls of
// the platform): factory and class info with the class id in this
// platform's byte order, parameters, the processed scenario with its
// mid-block automation, and the state round trip.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "checks.h"
#include "scenario.h"
#include "vst3_host.h"

namespace cross_check {

namespace {

using namespace vst3;

// Windows hosts read the 16 bytes as a COM GUID: the first four reversed,
// the next two pairs swapped. Elsewhere they are the declared bytes.
#if defined(_WIN32)
constexpr std::string_view kExpectedClassId = "tleVaronComp0001";
constexpr const char* kModuleEnter = "InitDll";
constexpr const char* kModuleExit = "ExitDll";
#else
constexpr std::string_view kExpectedClassId = "VeltranoComp0001";
constexpr const char* kModuleEnter = "ModuleEntry";
constexpr const char* kModuleExit = "ModuleExit";
#endif

std::string ascii(const char16* text) {
    std::string out;
    for (; *text != 0; ++text) out += char(*text < 0x80 ? *text : '?');
    return out;
}

class Instance {
public:
    Instance(IPluginFactory& factory, const TUID cid) {
        void* obj = nullptr;
        if (factory.createInstance(reinterpret_cast<FIDString>(cid), reinterpret_cast<FIDString>(IComponent::iid.bytes),
                                   &obj) != kResultOk) {
            return;
        }
        component = Ref<IComponent>(static_cast<IComponent*>(obj));
        processor = component.query<IAudioProcessor>();
        controller = component.query<IEditController>();
        ready_ = processor && controller && component->initialize(nullptr) == kResultOk;
    }
    ~Instance() {
        if (!component) return;
        if (active_) {
            processor->setProcessing(false);
            component->setActive(false);
        }
        component->terminate();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ready() const { return ready_; }

    bool activate() {
        ProcessSetup setup{kRealtime, kSample32, int32(kBlockFrames), kSampleRate};
        active_ = processor->setupProcessing(setup) == kResultOk && component->setActive(true) == kResultOk &&
                  processor->setProcessing(true) == kResultOk;
        return active_;
    }

    double normalized(std::string_view id, double plain) const {
        return controller->plainParamToNormalized(host_id_of(id), plain);
    }

    Signal render(bool with_change) {
        Signal out(size_t(kFrames) * kChannels);
        std::vector<float> in_l(kBlockFrames), in_r(kBlockFrames), side(kBlockFrames, 0.0f);
        float* in_ch[] = {in_l.data(), in_r.data()};
        float* side_ch[] = {side.data(), side.data()};
        for (uint32_t block = 0; block < kBlocks; ++block) {
            const uint32_t start = block * kBlockFrames;
            for (uint32_t i = 0; i < kBlockFrames; ++i) {
                in_l[i] = input_sample(start + i, 0);
                in_r[i] = input_sample(start + i, 1);
            }
            float* out_ch[] = {&out[start], &out[kFrames + start]};
            ParamChanges changes;
            if (block == 0) {
                for (const Setting& s : kSettings) changes.add(host_id_of(s.id), 0, normalized(s.id, s.plain));
            }
            if (with_change && block == kChangeBlock) {
                changes.add(host_id_of(kChange.id), int32(kChangeOffset), normalized(kChange.id, kChange.plain));
            }
            AudioBusBuffers inputs[2]{};
            inputs[0].numChannels = inputs[1].numChannels = 2;
            inputs[0].channelBuffers32 = in_ch;
            inputs[1].channelBuffers32 = side_ch;
            AudioBusBuffers outputs[1]{};
            outputs[0].numChannels = 2;
            outputs[0].channelBuffers32 = out_ch;
            ProcessData data{kRealtime, kSample32, int32(kBlockFrames), 2, 1, inputs, outputs, &changes,
                             nullptr, nullptr, nullptr, nullptr};
            if (processor->process(data) != kResultOk) return {};
        }
        return out;
    }

    std::string save() const {
        MemoryStream stream;
        return component->getState(&stream) == kResultOk ? stream.data : std::string("(failed)");
    }
    bool load(const std::string& document) const {
        MemoryStream stream(document);
        return component->setState(&stream) == kResultOk;
    }

    Ref<IComponent> component;
    Ref<IAudioProcessor> processor;
    Ref<IEditController> controller;

private:
    bool ready_ = false;
    bool active_ = false;
};

void check_params(const Instance& instance) {
    const int32 count = instance.controller->getParameterCount();
    std::set<uint32_t> seen;
    std::string thresh_title;
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (instance.controller->getParameterInfo(i, info) != kResultOk) continue;
        if (info.flags & ParameterInfo::kIsProgramChange) continue;  // the factory presets' program list
        seen.insert(info.id);
        if (info.id == host_id_of("thresh")) thresh_title = ascii(info.title);
    }
    std::set<uint32_t> expected;
    for (const std::string_view id : kParamIds) expected.insert(host_id_of(id));
    check(seen == expected, "vst3: " + std::to_string(count) + " parameters with the " + std::to_string(kParamIds.size()) + " derived ids, thresh titled \"" +
                                thresh_title + "\"");
}

void check_signal(IPluginFactory& factory, const TUID cid, const std::string& out_dir) {
    Instance with_change(factory, cid), without_change(factory, cid);
    if (!check(with_change.ready() && with_change.activate() && without_change.ready() && without_change.activate(),
               "vst3: instances created, initialised and activated")) {
        return;
    }
    check_params(with_change);
    const Signal changed = with_change.render(true);
    check(!changed.empty() && write_signal(out_dir + "/vst3.f32", changed), "vst3: scenario processed and written");
    const Signal constant = without_change.render(false);
    check(follows_change_from_its_sample(changed, constant), "vst3: output follows the change from its sample on, not before");
}

void check_state(IPluginFactory& factory, const TUID cid) {
    Instance fresh(factory, cid), other(factory, cid);
    if (!fresh.ready() || !other.ready()) return;
    const std::string saved = fresh.save();
    check(saved == kFreshDocument, "vst3: a fresh instance saves the fresh document");
    other.controller->setParamNormalized(host_id_of("thresh"), 0.1);
    other.load(R"({"params":{"thresh":{"f32":-40.0},"style":{"string":"fet"}},"fields":{}})");
    const bool edited = other.save() != saved;
    check(edited && other.load(saved) && other.save() == saved,
          "vst3: an edited instance loads it back and saves it byte for byte");
}

}  // namespace

void check_vst3(const Module& module, const std::string& out_dir) {
    using Enter = bool (*)(void*);
    using Exit = bool (*)();
    using GetFactory = IPluginFactory* (VST3_API*)();
    const auto enter = reinterpret_cast<Enter>(module.symbol(kModuleEnter));
    const auto leave = reinterpret_cast<Exit>(module.symbol(kModuleExit));
    const auto get_factory = reinterpret_cast<GetFactory>(module.symbol("GetPluginFactory"));
    if (!check(enter != nullptr && leave != nullptr && get_factory != nullptr && enter(nullptr),
               std::string("vst3: GetPluginFactory, ") + kModuleEnter + " and " + kModuleExit + " found")) {
        return;
    }
    {
        Ref<IPluginFactory> factory(get_factory());
        PClassInfo info{};
        if (check(factory && factory->countClasses() == 1 && factory->getClassInfo(0, &info) == kResultOk,
                  "vst3: one class in the factory")) {
            const std::string cid(reinterpret_cast<const char*>(info.cid), 16);
            check(cid == kExpectedClassId, "vst3: class id bytes \"" + cid + "\" in this platform's order");
            check(std::string_view(info.category) == "Audio Module Class" &&
                      std::string_view(info.name) == "Veltrano Comp",
                  std::string("vst3: class \"") + info.name + "\" in \"" + info.category + "\"");
            check_signal(*factory, info.cid, out_dir);
            check_state(*factory, info.cid);
        }
    }
    leave();
}

}  // namespace cross_check
