// The bundle's moduleinfo.json, which scanning hosts read instead of loading
// the module, against what the module's factory reports.

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "vst3_test_host.h"

namespace {

using namespace vst3_test;
using Json = nlohmann::ordered_json;

Json read_moduleinfo() {
    std::ifstream in(VELTRANO_MODULEINFO_PATH);
    return Json::parse(in, nullptr, /*allow_exceptions=*/false);
}

std::string hex(const TUID id) {
    std::string text;
    for (int i = 0; i < 16; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", unsigned(uint8_t(id[i])));
        text += digits;
    }
    return text;
}

std::string joined(const Json& list) {
    std::string text;
    for (const auto& entry : list) {
        if (!text.empty()) text += '|';
        text += entry.get<std::string>();
    }
    return text;
}

std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items()) names.push_back(name);
    return names;
}

TEST(Vst3ModuleInfo, SaysWhatTheFactoryReports) {
    const Json info = read_moduleinfo();
    ASSERT_TRUE(info.is_object()) << VELTRANO_MODULEINFO_PATH << " is missing or not JSON";
    EXPECT_EQ(keys(info), (std::vector<std::string>{"Name", "Version", "Factory Info", "Compatibility", "Classes"}));

    Module module;
    ASSERT_TRUE(module.loaded());
    const auto factory = module.factory();
    PFactoryInfo factory_info{};
    ASSERT_EQ(factory->getFactoryInfo(&factory_info), kResultOk);
    const Json& reported = info["Factory Info"];
    EXPECT_EQ(reported["Vendor"], factory_info.vendor);
    EXPECT_EQ(reported["URL"], factory_info.url);
    EXPECT_EQ(reported["E-Mail"], factory_info.email);
    EXPECT_EQ(reported["Flags"]["Unicode"], (factory_info.flags & PFactoryInfo::kUnicode) != 0);
    EXPECT_EQ(info["Compatibility"], Json::array());

    const auto factory3 = factory.query<IPluginFactory3>();
    ASSERT_TRUE(factory3);
    ASSERT_EQ(info["Classes"].size(), size_t(factory->countClasses()));
    for (int32 i = 0; i < factory->countClasses(); ++i) {
        PClassInfo2 expected{};
        PClassInfoW unicode{};
        ASSERT_EQ(factory3->getClassInfo2(i, &expected), kResultOk);
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &unicode), kResultOk);
        const Json& entry = info["Classes"][size_t(i)];
        EXPECT_EQ(entry["CID"], hex(expected.cid));  // plain byte order on Linux
        EXPECT_EQ(entry["Category"], expected.category);
        EXPECT_EQ(entry["Name"], expected.name);
        EXPECT_EQ(entry["Name"], utf8(unicode.name));
        EXPECT_EQ(entry["Vendor"], expected.vendor);
        EXPECT_EQ(entry["Version"], expected.version);
        EXPECT_EQ(entry["SDKVersion"], expected.sdkVersion);
        EXPECT_EQ(joined(entry["Sub Categories"]), expected.subCategories);
        EXPECT_EQ(entry["Class Flags"], expected.classFlags);
        EXPECT_EQ(entry["Cardinality"], expected.cardinality);
        EXPECT_EQ(entry["Snapshots"], Json::array());
        EXPECT_EQ(info["Version"], expected.version);
    }
}

}  // namespace
