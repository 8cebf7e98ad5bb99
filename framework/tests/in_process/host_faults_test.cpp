/*
 * Checks how misuse by a host is recorded and told, first on the fault record alone and then
 * through a plug-in instance. Noting a fault only marks its kind; a later report writes the text,
 * and the kind stays seen. The second half drives a block whose plug-in calls back into its own
 * instance, so that the refusal, the noted fault and the instance's survival show in one call.
 */
#include "plugin/host_faults.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "plugin/instance.h"

namespace fw {
namespace {

// What a report writes, read back.
std::string reported(HostFaults& faults) {
    // The file position after the report is the length written, so it is taken before the rewind;
    // a report with nothing to tell gives zero and an empty string.
    std::FILE* file = std::tmpfile();
    faults.report(file, "Gain");
    std::string text(size_t(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

TEST(HostFaults, EachKindIsToldOnceInAnInstancesLife) {
    HostFaults faults;
    EXPECT_EQ(reported(faults), "");
    faults.note(HostFault::kProcessWhileStopped);
    faults.note(HostFault::kProcessWhileStopped);
    EXPECT_TRUE(faults.seen(HostFault::kProcessWhileStopped));
    EXPECT_FALSE(faults.seen(HostFault::kProcessWhileInactive));
    EXPECT_EQ(reported(faults), "Gain: the host processed outside start and stop processing; the call was refused\n");
    EXPECT_EQ(reported(faults), "");

    // The first kind was told already, so noting it again adds nothing and the report holds the
    // inactive line alone.
    faults.note(HostFault::kProcessWhileStopped);
    faults.note(HostFault::kProcessWhileInactive);
    EXPECT_EQ(reported(faults), "Gain: the host processed an inactive instance; the call was refused\n");
}

// A plug-in whose block calls back into its instance, as a host would that
// activates on the audio thread in the middle of a block.
class Reentrant final : public Plugin {
public:
    class NoParams final : public ParamSet {
        std::span<const ParamEntry> param_map() const override { return {}; }
        PersistedFields serialize_fields() const override { return {}; }
        void deserialize_fields(const PersistedFields&) override {}
    };
    ParamSet& params() override { return params_; }
    bool initialize(const BusLayout&, float) override { return true; }
    void reset() override {}
    void process(const ProcessBlock&) noexcept override {
        // Both calls come while the outer process call is still on the stack. Had the deactivation
        // gone through, the instance would be inactive when the block returns.
        instance->deactivate();
        activated_inside = instance->activate(kLayout, 44100.0f, 64);
    }

    static constexpr BusLayout kLayout{"Stereo", 2, 0};
    PluginInstance* instance = nullptr;
    // Starts true, so the false expected later can only come from an activation that was tried and
    // refused.
    bool activated_inside = true;

private:
    NoParams params_;
};

// An event source with nothing due: kNoEvent as the next offset leaves apply_next nothing to do.
struct NoEvents {
    uint64_t next_offset() const { return kNoEvent; }
    void apply_next() {}
};

TEST(HostFaults, ActivationUnderARunningBlockIsRefused) {
    PluginInfo info{};
    info.name = "Reentrant";
    PluginInstance instance(std::make_unique<Reentrant>(), info);
    auto& plugin = static_cast<Reentrant&>(instance.plugin());
    // Set before the first block, because process follows this pointer unchecked. The instance
    // holds the plug-in, so the pointer stays good for every call made here.
    plugin.instance = &instance;
    ASSERT_TRUE(instance.activate(Reentrant::kLayout, 44100.0f, 64));
    ASSERT_TRUE(instance.start_processing());

    std::array<float, 16> left{}, right{};
    std::array<float*, 2> out{left.data(), right.data()};
    const HostAudio audio{.main_in = {}, .main_out = out.data(), .main_out_count = 2, .sidechain = {}, .frames = 16};
    NoEvents events;
    EXPECT_TRUE(instance.process(audio, events));
    EXPECT_FALSE(plugin.activated_inside);
    EXPECT_TRUE(instance.active()) << "the deactivation was refused too";
    EXPECT_TRUE(instance.host_faults().seen(HostFault::kActivationDuringProcess));
    // This block makes the same two calls from inside again, and they must leave the instance
    // running once more.
    EXPECT_TRUE(instance.process(audio, events)) << "still processing";
}

}  // namespace
}  // namespace fw
