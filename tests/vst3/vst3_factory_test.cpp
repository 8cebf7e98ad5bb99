// The module's entry points, its factory and the object a host gets from it.

#include "vst3_test_host.h"

namespace {

using namespace vst3_test;

std::string bytes_of(const int8* bytes) { return std::string(reinterpret_cast<const char*>(bytes), 16); }

class Vst3Factory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << dlerror();
        factory = module.factory();
        ASSERT_TRUE(factory);
    }
    Module module;
    Ref<IPluginFactory> factory;
};

TEST_F(Vst3Factory, ReportsVendorAddressesAndUnicodeNames) {
    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Veltrano");
    EXPECT_STREQ(info.url, "https://veltrano.com");
    EXPECT_STREQ(info.email, "support@veltrano.com");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
}

TEST_F(Vst3Factory, OffersOneAudioEffectClassInAllThreeForms) {
    ASSERT_EQ(factory->countClasses(), 1);

    PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(bytes_of(info.cid), "VeltranoComp0001");  // plain order on Linux
    EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Veltrano Comp");
    EXPECT_NE(factory->getClassInfo(1, &info), kResultOk);

    auto factory2 = factory.query<IPluginFactory2>();
    ASSERT_TRUE(factory2);
    PClassInfo2 info2{};
    ASSERT_EQ(factory2->getClassInfo2(0, &info2), kResultOk);
    EXPECT_EQ(bytes_of(info2.cid), "VeltranoComp0001");
    EXPECT_EQ(info2.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(info2.category, "Audio Module Class");
    EXPECT_STREQ(info2.name, "Veltrano Comp");
    EXPECT_EQ(info2.classFlags, 0u);
    EXPECT_STREQ(info2.subCategories, "Fx|Dynamics");
    EXPECT_STREQ(info2.vendor, "Veltrano");
    EXPECT_STREQ(info2.version, "1.2.0");
    EXPECT_STREQ(info2.sdkVersion, "VST 3.7.14");

    auto factory3 = factory.query<IPluginFactory3>();
    ASSERT_TRUE(factory3);
    PClassInfoW infow{};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &infow), kResultOk);
    EXPECT_EQ(bytes_of(infow.cid), "VeltranoComp0001");
    EXPECT_STREQ(infow.category, "Audio Module Class");
    EXPECT_EQ(utf8(infow.name), "Veltrano Comp");
    EXPECT_STREQ(infow.subCategories, "Fx|Dynamics");
    EXPECT_EQ(utf8(infow.vendor), "Veltrano");
    EXPECT_EQ(utf8(infow.version), "1.2.0");
    EXPECT_EQ(utf8(infow.sdkVersion), "VST 3.7.14");
}

TEST_F(Vst3Factory, CreatesOnlyItsOwnClass) {
    void* obj = reinterpret_cast<void*>(1);
    const std::string other = "NotOurClassId!!!";
    EXPECT_NE(factory->createInstance(other.data(), reinterpret_cast<FIDString>(IComponent::iid.bytes), &obj),
              kResultOk);
    EXPECT_EQ(obj, nullptr);

    obj = reinterpret_cast<void*>(1);
    EXPECT_NE(factory->createInstance("VeltranoComp0001", reinterpret_cast<FIDString>(IPlugView::iid.bytes), &obj),
              kResultOk);
    EXPECT_EQ(obj, nullptr);

    ASSERT_EQ(factory->createInstance("VeltranoComp0001", reinterpret_cast<FIDString>(IAudioProcessor::iid.bytes), &obj),
              kResultOk);
    auto processor = Ref<IAudioProcessor>(static_cast<IAudioProcessor*>(obj));
    EXPECT_TRUE(processor.query<IComponent>());
}

// One object serves as component, processor and controller: every interface
// leads back to the same FUnknown, and references are shared.
TEST_F(Vst3Factory, OneObjectIsComponentProcessorAndController) {
    Plugin plugin(module);
    ASSERT_TRUE(plugin.ready());

    const auto identity = [](auto& ref) { return ref.template query<FUnknown>().get(); };
    auto base = plugin.component.query<IPluginBase>();
    ASSERT_TRUE(base);
    FUnknown* self = identity(plugin.component);
    EXPECT_EQ(identity(plugin.processor), self);
    EXPECT_EQ(identity(plugin.controller), self);
    EXPECT_EQ(identity(base), self);
    EXPECT_EQ(plugin.controller.query<IComponent>().get(), plugin.component.get());
    EXPECT_FALSE(plugin.component.query<IPlugView>());

    TUID controller_id;
    EXPECT_NE(plugin.component->getControllerClassId(controller_id), kResultOk);

    // The plug-in holds the component, processor and controller references.
    const uint32 held = plugin.component->addRef();
    EXPECT_EQ(plugin.processor->addRef(), held + 1);
    EXPECT_EQ(plugin.controller->release(), held);
    EXPECT_EQ(plugin.component->release(), held - 1);
}

}  // namespace
