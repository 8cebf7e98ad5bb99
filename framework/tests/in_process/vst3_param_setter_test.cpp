// The editor's gestures reach the host's component handler, in order, with
// the value the parameter took. Runs the adapter in-process around a small
// stand-in plug-in, since no host can reach the setter from outside.

#include <gtest/gtest.h>

#include <vector>

#include "vst3/vst3_component.h"

namespace fw {
namespace {

// With three variants the normalized steps fall at 0, 0.5 and 1, which the snapping test below
// relies on.
constexpr EnumVariant kShapes[] = {{"sine", "Sine"}, {"square", "Square"}, {"saw", "Saw"}};

// The parameter set under test: one continuous and one stepped parameter. Its entries array stores
// the addresses of this object's own gain and shape, so the set has to be used where it was built;
// a copied array would still point at the source's parameters.
class TwoParams final : public ParamSet {
public:
    // The linear 24 dB range makes expected values easy to work out: normalized 0.25 is -12 + 0.25
    // * 24 = -6 dB, and 1.0 is 12 dB.
    FloatParam gain{{.id = "gain", .name = "Gain", .min = -12.0f, .max = 12.0f, .mapping = Mapping::Linear,
                     .skew = 1.0f, .default_value = 0.0f, .unit = " dB", .text = TextStyle::Rounded,
                     .decimals = 1, .smoothed = false}};
    EnumParam shape{"shape", "Shape", kShapes, 0};
    const ParamEntry entries[2] = {{"gain", &gain, {}}, {"shape", &shape, {}}};

    std::span<const ParamEntry> param_map() const override { return entries; }
    PersistedFields serialize_fields() const override { return {}; }
    void deserialize_fields(const PersistedFields&) override {}
};

// Accepts any layout and sample rate and processes nothing, because these tests touch only its
// parameters.
class StandIn final : public Plugin {
public:
    ParamSet& params() override { return set; }
    bool initialize(const BusLayout&, float) override { return true; }
    void reset() override {}
    void process(const ProcessBlock&) noexcept override {}
    TwoParams set;
};

constexpr BusLayout kLayouts[] = {{"Stereo", 2, 0}};

// Records edit calls in arrival order and counts references without deleting itself, since the
// tests own it as a fixture member or a local variable.
class Handler final : public vst3::IComponentHandler {
public:
    struct Call {
        char kind;
        vst3::ParamID id;
        double value;
        bool operator==(const Call&) const = default;
    };
    vst3::tresult VST3_API queryInterface(const vst3::TUID, void** obj) override {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VST3_API addRef() override { return ++refs; }
    vst3::uint32 VST3_API release() override { return --refs; }
    vst3::tresult VST3_API beginEdit(vst3::ParamID id) override { return record('b', id, 0.0); }
    vst3::tresult VST3_API performEdit(vst3::ParamID id, vst3::ParamValue v) override { return record('p', id, v); }
    vst3::tresult VST3_API endEdit(vst3::ParamID id) override { return record('e', id, 0.0); }
    vst3::tresult VST3_API restartComponent(vst3::int32) override { return vst3::kResultOk; }

    // Starts at 1 for the test's own hold, so a count of 2 means that the component has taken one
    // reference.
    vst3::uint32 refs = 1;
    std::vector<Call> calls;

private:
    // Begin and end store 0.0 as their value, so a whole call list can be compared with ==.
    vst3::tresult record(char kind, vst3::ParamID id, double value) {
        calls.push_back({kind, id, value});
        return vst3::kResultOk;
    }
};

struct Vst3SetterGesture : ::testing::Test {
    Vst3SetterGesture() {
        void* obj = nullptr;
        // A successful queryInterface hands out a reference of its own, so the fixture holds two,
        // component and controller, and the destructor releases both.
        EXPECT_EQ(component->queryInterface(vst3::IEditController::iid.bytes, &obj), vst3::kResultOk);
        controller = static_cast<vst3::IEditController*>(obj);
    }
    // The handler is a member and so outlives this body: a component that still holds it can drop
    // its reference here, while the object exists.
    ~Vst3SetterGesture() override {
        controller->release();
        component->release();
    }
    // The cast holds because create_plugin below builds a StandIn, whose params() returns its
    // TwoParams.
    TwoParams& params() { return static_cast<TwoParams&>(component->instance().params()); }

    Vst3Component* component = new Vst3Component();
    vst3::IEditController* controller = nullptr;
    Handler handler;
};

TEST_F(Vst3SetterGesture, GestureCallsBeginPerformEndAndSetsTheValue) {
    ASSERT_EQ(controller->setComponentHandler(&handler), vst3::kResultOk);
    ParamSetter& setter = component->param_setter();
    FloatParam& gain = params().gain;

    setter.begin_edit(gain);
    setter.set_normalized(gain, 0.75f);
    setter.set_normalized(gain, 0.25f);
    setter.end_edit(gain);
    const vst3::ParamID id = gain.host_id();
    // Both values set inside the gesture must arrive, unmerged and between begin and end. 0.75 and
    // 0.25 are exact in float and in double, so comparing with == is sound.
    const std::vector<Handler::Call> want = {{'b', id, 0.0}, {'p', id, 0.75}, {'p', id, 0.25}, {'e', id, 0.0}};
    EXPECT_EQ(handler.calls, want);
    EXPECT_FLOAT_EQ(gain.plain(), -6.0f);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(id), 0.25);
}

TEST_F(Vst3SetterGesture, SteppedValuesReachTheHostSnapped) {
    ASSERT_EQ(controller->setComponentHandler(&handler), vst3::kResultOk);
    EnumParam& shape = params().shape;
    // 0.8 lies nearest to the step at 1.0, so the host must be told 1.0 rather than 0.8, and the
    // index becomes 2.
    component->param_setter().set_once(shape, 0.8f);
    // The fatal assertion stops the test before calls[1] is read from a shorter list.
    ASSERT_EQ(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls[1], (Handler::Call{'p', shape.host_id(), 1.0}));
    EXPECT_EQ(shape.index(), 2u);
}

TEST_F(Vst3SetterGesture, KeepsAReferenceOnTheHandlerUntilReplacedOrTerminated) {
    ASSERT_EQ(controller->setComponentHandler(&handler), vst3::kResultOk);
    EXPECT_EQ(handler.refs, 2u);
    Handler other;
    ASSERT_EQ(controller->setComponentHandler(&other), vst3::kResultOk);
    EXPECT_EQ(handler.refs, 1u);
    EXPECT_EQ(other.refs, 2u);
    // Since other is a local variable, terminate has to give its reference back before the scope
    // ends.
    ASSERT_EQ(controller->terminate(), vst3::kResultOk);
    EXPECT_EQ(other.refs, 1u);
}

TEST_F(Vst3SetterGesture, WithoutHandlerTheValueStillChanges) {
    component->param_setter().set_once(params().gain, 1.0f);
    EXPECT_FLOAT_EQ(params().gain.plain(), 12.0f);
    // This handler was not registered with the controller, so a recorded call would mean that the
    // setter reached it by some other way.
    EXPECT_TRUE(handler.calls.empty());
}

}  // namespace

// The static is built on the first call, and later calls return the same object. This function and
// create_plugin stand outside the anonymous namespace, so other translation units can link to
// them.
const PluginInfo& plugin_info() {
    static const PluginInfo info = [] {
        PluginInfo i{};
        i.name = "Stand-in";
        i.vendor = "Test";
        i.version = "0.0.1";
        i.vst3_class_id = {'S', 't', 'a', 'n', 'd', '-', 'i', 'n', '0', '0', '0', '0', '0', '0', '0', '1'};
        i.layouts = kLayouts;
        return i;
    }();
    return info;
}

std::unique_ptr<Plugin> create_plugin() { return std::make_unique<StandIn>(); }

}  // namespace fw
