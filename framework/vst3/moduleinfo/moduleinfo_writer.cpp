// Writes a VST3 bundle's moduleinfo.json from what the module's factory
// reports, so that hosts can list the bundle's classes without loading it and
// the file can never disagree with the module:
//   vst3_moduleinfo MODULE OUT_JSON
// MODULE is the bundle's binary; it is loaded through its entry points as a
// host loads it. The file follows the format's module-info layout (JSON, which
// is also valid JSON5 as the format asks).

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "vst3/vst3_abi.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using namespace vst3;
using Json = nlohmann::ordered_json;

// The flags of PFactoryInfo the format's module info names.
constexpr int32 kClassesDiscardable = 1 << 0;
constexpr int32 kComponentNonDiscardable = 1 << 3;

// Loads a module as hosts do: its platform's entry call first (ModuleEntry
// on Linux; InitDll, which is optional, on Windows), the exit call before
// unloading.
class Module {
public:
    explicit Module(const std::string& path) {
#if defined(_WIN32)
        handle_ = LoadLibraryA(path.c_str());
        const auto entry = symbol<bool (*)()>("InitDll");
        entered_ = handle_ != nullptr && (entry == nullptr || entry());
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto entry = symbol<bool (*)(void*)>("ModuleEntry");
        entered_ = entry != nullptr && entry(handle_);
#endif
    }
    ~Module() {
#if defined(_WIN32)
        const auto exit = symbol<bool (*)()>("ExitDll");
        if (entered_ && exit != nullptr) exit();
        if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
#else
        const auto exit = symbol<bool (*)()>("ModuleExit");
        if (entered_ && exit != nullptr) exit();
        if (handle_ != nullptr) dlclose(handle_);
#endif
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    IPluginFactory* factory() const {
        const auto get = symbol<IPluginFactory*(VST3_API*)()>("GetPluginFactory");
        return entered_ && get != nullptr ? get() : nullptr;
    }

private:
    template <typename Fn>
    Fn symbol(const char* name) const {
        if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
        return reinterpret_cast<Fn>(dlsym(handle_, name));
#endif
    }

    void* handle_ = nullptr;
    bool entered_ = false;
};

template <size_t N>
std::string text(const char8 (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The class id as the format writes it: 32 hex digits of the id in its
// declared byte order, whichever order the platform reports it in.
std::string cid_text(const TUID reported) {
    Uid uid{};
    for (int i = 0; i < 16; ++i) uid.bytes[i] = reported[i];
    const Uid declared = native_order(uid);  // the reordering undoes itself
    std::string hex;
    for (const int8 byte : declared.bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(static_cast<uint8_t>(byte)));
        hex += digits;
    }
    return hex;
}

Json sub_categories(std::string_view list) {
    Json entries = Json::array();
    while (!list.empty()) {
        const size_t bar = list.find('|');
        entries.push_back(std::string(list.substr(0, bar)));
        list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
    }
    return entries;
}

Json class_entry(const PClassInfo2& info) {
    return Json{
        {"CID", cid_text(info.cid)},
        {"Category", text(info.category)},
        {"Name", text(info.name)},
        {"Vendor", text(info.vendor)},
        {"Version", text(info.version)},
        {"SDKVersion", text(info.sdkVersion)},
        {"Sub Categories", sub_categories(text(info.subCategories))},
        {"Class Flags", info.classFlags},
        {"Snapshots", Json::array()},
        {"Cardinality", info.cardinality},
    };
}

std::string module_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

// Everything the factory reports, or an empty object when it cannot be read.
Json module_info(IPluginFactory& factory, const std::string& module_path) {
    PFactoryInfo factory_info{};
    void* obj = nullptr;
    if (factory.getFactoryInfo(&factory_info) != kResultOk ||
        factory.queryInterface(IPluginFactory2::iid.bytes, &obj) != kResultOk || obj == nullptr)
        return {};
    auto& factory2 = *static_cast<IPluginFactory2*>(obj);
    Json classes = Json::array();
    std::string version;
    for (int32 i = 0; i < factory.countClasses(); ++i) {
        PClassInfo2 info{};
        if (factory2.getClassInfo2(i, &info) != kResultOk) continue;
        if (version.empty()) version = text(info.version);
        classes.push_back(class_entry(info));
    }
    factory2.release();
    return Json{
        {"Name", module_name(module_path)},
        {"Version", version},
        {"Factory Info",
         {
             {"Vendor", text(factory_info.vendor)},
             {"URL", text(factory_info.url)},
             {"E-Mail", text(factory_info.email)},
             {"Flags",
              {
                  {"Unicode", (factory_info.flags & PFactoryInfo::kUnicode) != 0},
                  {"Classes Discardable", (factory_info.flags & kClassesDiscardable) != 0},
                  {"Component Non Discardable", (factory_info.flags & kComponentNonDiscardable) != 0},
              }},
         }},
        {"Compatibility", Json::array()},
        {"Classes", classes},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vst3_moduleinfo MODULE OUT_JSON\n");
        return 2;
    }
    const Module module(argv[1]);
    IPluginFactory* factory = module.factory();
    if (factory == nullptr) {
        std::fprintf(stderr, "vst3_moduleinfo: %s has no VST3 factory\n", argv[1]);
        return 1;
    }
    const Json info = module_info(*factory, argv[1]);
    factory->release();
    if (info.empty() || info["Classes"].empty()) {
        std::fprintf(stderr, "vst3_moduleinfo: %s reports no classes\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << info.dump(2) << '\n';
    if (!out.flush()) {
        std::fprintf(stderr, "vst3_moduleinfo: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
