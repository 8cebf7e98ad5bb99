#include "vst3/vst3_factory.h"

#include <atomic>
#include <cstring>
#include <new>

#include "params/text.h"
#include "plugin/guarded.h"
#include "plugin/plugin.h"
#include "vst3/vst3_class_id.h"
#include "vst3/vst3_component.h"
#include "vst3/vst3_strings.h"

namespace fw {
namespace {

using namespace vst3;

// Lives as long as the module; the reference count only tracks hosts' use.
class Vst3Factory final : public IPluginFactory3 {
public:
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (!iid) return kNoInterface;
        if (!same_uid(iid, FUnknown::iid) && !same_uid(iid, IPluginFactory::iid) &&
            !same_uid(iid, IPluginFactory2::iid) && !same_uid(iid, IPluginFactory3::iid))
            return kNoInterface;
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    uint32 VST3_API addRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 VST3_API release() override {
        const uint32 before = refs_.load(std::memory_order_relaxed);
        if (before == 0) return 0;
        return refs_.fetch_sub(1, std::memory_order_relaxed) - 1;
    }

    tresult VST3_API getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        const PluginInfo& plugin = plugin_info();
        *info = {};
        copy_utf8(plugin.vendor, info->vendor);
        copy_utf8(plugin.url, info->url);
        copy_utf8(plugin.email, info->email);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 VST3_API countClasses() override { return 1; }

    tresult VST3_API getClassInfo(int32 index, PClassInfo* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        *info = {};
        std::memcpy(info->cid, class_id().bytes, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        copy_utf8(kVst3Category, info->category);
        copy_utf8(plugin_info().name, info->name);
        return kResultOk;
    }

    tresult VST3_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        const PluginInfo& plugin = plugin_info();
        *info = {};
        std::memcpy(info->cid, class_id().bytes, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        copy_utf8(kVst3Category, info->category);
        copy_utf8(plugin.name, info->name);
        info->classFlags = 0;
        copy_utf8(plugin.vst3_subcategories, info->subCategories);
        copy_utf8(plugin.vendor, info->vendor);
        copy_utf8(plugin.version, info->version);
        copy_utf8(kVst3SdkVersion, info->sdkVersion);
        return kResultOk;
    }

    tresult VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        const PluginInfo& plugin = plugin_info();
        *info = {};
        std::memcpy(info->cid, class_id().bytes, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        copy_utf8(kVst3Category, info->category);
        vst3_text::copy_utf16(plugin.name, info->name);
        info->classFlags = 0;
        copy_utf8(plugin.vst3_subcategories, info->subCategories);
        vst3_text::copy_utf16(plugin.vendor, info->vendor);
        vst3_text::copy_utf16(plugin.version, info->version);
        vst3_text::copy_utf16(kVst3SdkVersion, info->sdkVersion);
        return kResultOk;
    }

    // Nothing here needs the host's context.
    tresult VST3_API setHostContext(FUnknown*) override { return kResultOk; }

    tresult VST3_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (!cid || !iid) return kInvalidArgument;
        if (!same_uid(reinterpret_cast<const int8*>(cid), class_id())) return kNoInterface;
        // Making the plug-in and its editor may throw; nothing reaches the host.
        return guarded(
            [&] {
                auto* component = new Vst3Component();
                const tresult result = component->queryInterface(reinterpret_cast<const int8*>(iid), obj);
                component->release();  // the host's reference, if any, keeps it alive
                return result;
            },
            tresult{kResultFalse}, tresult{kOutOfMemory});
    }

private:
    static Uid class_id() { return vst3_ids::reported_class_id(plugin_info().vst3_class_id); }

    std::atomic<uint32> refs_{0};
};

}  // namespace

IPluginFactory* vst3_factory() {
    static Vst3Factory factory;
    factory.addRef();
    return &factory;
}

}  // namespace fw
