// The factory presets as a VST3 host's program list: IUnitInfo's one list on
// the root unit, chosen through the program-change parameter from the
// controller or in a processed block, each setting exactly its table values.

#include <string>

#include "preset_files.h"
#include "vst3_test_host.h"

namespace {

using namespace vst3_test;
using preset_files::FACTORY_PRESETS;

// The tests act as a host: they pick a program through the program-change parameter, then read the
// outcome from the saved state text. SetUp finds that parameter at the end of the controller's
// list and keeps its description for the test bodies. set_monitoring has to run before the change
// and expect_preset after it, since the second looks for switches that the first turned on.
// CountingHandler collects the restart flags the controller sends, so a test can tell how many
// changes were announced.
struct CountingHandler final : RecordingHandler {
    tresult VST3_API restartComponent(int32 flags) override {
        restarts.push_back(flags);
        return kResultOk;
    }
    std::vector<int32> restarts;
};

class Vst3Presets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.ready());
        units = plugin.controller.query<IUnitInfo>();
        ASSERT_TRUE(units);
        ParameterInfo info{};
        ASSERT_EQ(plugin.controller->getParameterInfo(plugin.controller->getParameterCount() - 1, info), kResultOk);
        ASSERT_TRUE(info.flags & ParameterInfo::kIsProgramChange);
        program = info;
    }
    // A preset leaves the monitoring switches alone and the sidechain internal.
    static void set_monitoring(const Plugin& p) {
        // Set to 1 beforehand, so a preset that wrongly reset bypass or sc_listen would show up as
        // a missing true in expect_preset.
        for (const char* id : {"sc_src", "sc_listen", "bypass"}) p.set_plain(id, 1.0);
    }
    static void expect_preset(const std::string& state, size_t index) {
        for (const std::string& member : preset_files::expected_members(FACTORY_PRESETS[index]))
            EXPECT_NE(state.find(member), std::string::npos) << FACTORY_PRESETS[index].name << ": " << member;
        EXPECT_NE(state.find(R"("bypass":{"bool":true})"), std::string::npos);
        EXPECT_NE(state.find(R"("sc_listen":{"bool":true})"), std::string::npos);
    }

    Module module;
    // Built from module and declared after it, so destruction in reverse order releases units and
    // plugin while the library is still loaded.
    Plugin plugin{module};
    Ref<IUnitInfo> units;
    ParameterInfo program{};
};

TEST_F(Vst3Presets, TheRootUnitListsTheFactoryPresetsAsItsPrograms) {
    ASSERT_EQ(units->getUnitCount(), 1);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, unit.programListId);
    EXPECT_EQ(utf8(list.name), "Factory Presets");
    ASSERT_EQ(list.programCount, int32(FACTORY_PRESETS.size()));
    for (int32 i = 0; i < list.programCount; ++i) {
        String128 name{};
        ASSERT_EQ(units->getProgramName(list.id, i, name), kResultOk);
        EXPECT_EQ(utf8(name), FACTORY_PRESETS[size_t(i)].name);
        // Program i sits at i / (count - 1): of 7 programs, number 3 is at 3 / 6 = 0.5 and the
        // last at 1.0.
        const double normalized = double(i) / (list.programCount - 1);
        String128 text{};
        ASSERT_EQ(plugin.controller->getParamStringByValue(program.id, normalized, text), kResultOk);
        EXPECT_EQ(utf8(text), FACTORY_PRESETS[size_t(i)].name);
        EXPECT_EQ(plugin.controller->normalizedParamToPlain(program.id, normalized), double(i));
    }
    String128 name{};
    // Valid indices end at programCount - 1, so the count itself is the first one that must be
    // refused.
    EXPECT_NE(units->getProgramName(list.id, list.programCount, name), kResultOk);
    EXPECT_NE(units->getProgramName(list.id + 1, 0, name), kResultOk);
    // stepCount counts the steps between values, one fewer than the programs.
    EXPECT_EQ(program.stepCount, list.programCount - 1);
    EXPECT_EQ(program.unitId, kRootUnitId);
}

TEST_F(Vst3Presets, ChoosingAProgramFromTheControllerSetsExactlyItsPreset) {
    CountingHandler handler;
    ASSERT_EQ(plugin.controller->setComponentHandler(&handler), kResultOk);
    // From the last to the first, so every one is a change from the one before.
    for (size_t i = FACTORY_PRESETS.size(); i-- > 0;) {
        // Repeated in each round because the preset before it has put the sidechain back to
        // internal.
        set_monitoring(plugin);
        const double normalized = double(i) / double(FACTORY_PRESETS.size() - 1);
        ASSERT_EQ(plugin.controller->setParamNormalized(program.id, normalized), kResultOk);
        EXPECT_EQ(plugin.controller->getParamNormalized(program.id), normalized);
        expect_preset(plugin.state(), i);
    }
    // Choosing the current program again sets nothing: a host replaying every
    // recorded value keeps what it restored before.
    plugin.set_plain("thresh", -3.0);
    // The loop ended on program 0, so 0.0 picks the current program and the edited threshold must
    // survive.
    ASSERT_EQ(plugin.controller->setParamNormalized(program.id, 0.0), kResultOk);
    EXPECT_EQ(plugin.plain("thresh"), -3.0);
    // One notice per preset in the loop; the repeated choice must add none.
    EXPECT_EQ(handler.restarts, std::vector<int32>(FACTORY_PRESETS.size(), kParamValuesChanged));
    // The handler is a local that dies before the fixture's plug-in, so the controller has to let
    // go of it here.
    plugin.controller->setComponentHandler(nullptr);
}

TEST_F(Vst3Presets, AProgramChangeInABlockSetsItsPresetBeforeTheBlock) {
    ASSERT_EQ(plugin.setup_and_activate(), kResultOk);
    set_monitoring(plugin);
    BusAudio in(2, 256), out(2, 256), sidechain(2, 256);
    ParamChanges changes;
    // The value 1.0 is the last program, and its point lies in the middle of the block at sample
    // 128.
    changes.add(program.id, {{128, 1.0}});
    ASSERT_EQ(run_block(*plugin.processor, 256, &in, &out, &sidechain, &changes), kResultOk);
    expect_preset(plugin.state(), FACTORY_PRESETS.size() - 1);
}

}  // namespace
