// The LV2 editor through the library's lv2ui_descriptor, embedded in a host
// window of the test's own: instance access and without it (meters and
// history then arrive as display port events), port writes inside touch
// gestures, sizes told to the host.

#include <dlfcn.h>

#include <lv2/atom/util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <limits>

#include "display_fixture.h"
#include "history.h"
#include "lv2_host.h"

namespace lv2_test {
namespace {

using editor_test::ParentWindow;
using editor_test::PixelSize;

constexpr PixelSize kDefaultSize{880, 500};

// The library lilv loads for the DSP side: dlopen hands back the same one.
// Closed after each test, as a host closes it with its last instance.
class UiLibrary {
public:
    UiLibrary() : handle_(dlopen(VELTRANO_LV2_BUNDLE "/veltrano_comp.so", RTLD_NOW | RTLD_LOCAL)) {}
    ~UiLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    const LV2UI_Descriptor& descriptor() const {
        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(handle_, "lv2ui_descriptor"));
        return *entry(0);
    }

private:
    void* handle_;
};

// What the host hears from the editor.
struct HostSide {
    struct Write {
        uint32_t port;
        float value;
    };
    struct Touch {
        uint32_t port;
        bool grabbed;
    };
    std::vector<Write> writes;
    std::vector<Touch> touches;
    std::vector<PixelSize> resizes;
};

class Lv2Editor : public editor_test::DisplayTest {
protected:
    const LV2UI_Descriptor& ui_descriptor() const { return library_.descriptor(); }

    // Opens the editor of `plugin_uri` in `parent`, with instance access to
    // `dsp` or without.
    LV2UI_Handle open(const ParentWindow& parent, Host* dsp, const char* plugin_uri = kPluginUri) {
        touch_ = {&host_, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                      static_cast<HostSide*>(h)->touches.push_back({port, grabbed});
                  }};
        resize_ = {&host_, [](LV2UI_Feature_Handle h, int w, int height) {
                       static_cast<HostSide*>(h)->resizes.push_back({uint32_t(w), uint32_t(height)});
                       return 0;
                   }};
        parent_feature_ = {LV2_UI__parent, reinterpret_cast<void*>(parent.id())};
        touch_feature_ = {LV2_UI__touch, &touch_};
        resize_feature_ = {LV2_UI__resize, &resize_};
        instance_feature_ = {LV2_INSTANCE_ACCESS_URI, dsp ? lilv_instance_get_handle(dsp->instance()) : nullptr};
        std::vector<const LV2_Feature*> features = {&parent_feature_, &touch_feature_, &resize_feature_,
                                                    &UridMap::instance().map_feature};
        if (dsp != nullptr) features.push_back(&instance_feature_);
        features.push_back(nullptr);
        LV2UI_Widget widget = nullptr;
        const auto write = [](LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
            if (size == sizeof(float) && protocol == 0)
                static_cast<HostSide*>(c)->writes.push_back({port, *static_cast<const float*>(buffer)});
        };
        LV2UI_Handle ui = ui_descriptor().instantiate(&ui_descriptor(), plugin_uri, VELTRANO_LV2_BUNDLE, write,
                                                      &host_, &widget, features.data());
        if (ui != nullptr) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(widget), parent.editor_window());
        }
        return ui;
    }

    int idle(LV2UI_Handle ui) {
        const auto* iface = static_cast<const LV2UI_Idle_Interface*>(ui_descriptor().extension_data(LV2_UI__idleInterface));
        return iface->idle(ui);
    }

    // A few idle ticks, so the picture holds what the editor shows now.
    void settle(LV2UI_Handle ui) {
        for (int i = 0; i < 3; ++i) {
            editor_test::wait_past_frame_period();
            idle(ui);
        }
    }

    // Idle calls a host makes while the picture stays as it was; a frame that
    // is only due may wait for the renderer's pace, so a few ticks are given.
    bool idle_until_changed(LV2UI_Handle ui, const ParentWindow& parent, const std::vector<uint32_t>& before) {
        constexpr int kTicks = 40;
        for (int i = 0; i < kTicks; ++i) {
            editor_test::wait_past_frame_period();
            idle(ui);
            if (parent.editor_pixels() != before) return true;
        }
        return false;
    }

    // Presses the threshold knob and drags it down, with idle calls between.
    void drag_threshold(const ParentWindow& parent, LV2UI_Handle ui, bool release) {
        const auto tick = [&] { idle(ui); };
        editor_test::drag_threshold_knob_without_release(parent, tick, tick);
        if (release) {
            parent.release(editor_test::kThresholdKnobX, editor_test::kThresholdKnobY + 24);
            editor_test::wait_past_frame_period();
            idle(ui);
        }
    }

    UiLibrary library_;
    HostSide host_;
    LV2UI_Touch touch_{};
    LV2UI_Resize resize_{};
    LV2_Feature parent_feature_{}, touch_feature_{}, resize_feature_{}, instance_feature_{};
};

TEST_F(Lv2Editor, OpensInTheHostWindowAndShowsTheDspSidesMeters) {
    Host dsp;
    dsp.activate();
    ParentWindow parent(kDefaultSize);
    LV2UI_Handle ui = open(parent, &dsp);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(parent.editor_size(), kDefaultSize);
    ASSERT_FALSE(host_.resizes.empty());
    EXPECT_EQ(host_.resizes.front(), kDefaultSize) << "the host hears the opening size";

    settle(ui);
    const auto before = parent.editor_pixels();
    const auto loud = test_signal(48000, 0.5);
    dsp.process(loud, 512);
    EXPECT_TRUE(idle_until_changed(ui, parent, before)) << "meters and history from the DSP instance";
    ui_descriptor().cleanup(ui);
}

// The port numbers of the plug-in the host names: the one without the
// sidechain has its controls two ports earlier.
TEST_F(Lv2Editor, KnobDragWritesThePortInsideATouchGesture) {
    for (const char* uri : {kPluginUri, kNoSidechainUri}) {
        SCOPED_TRACE(uri);
        host_ = {};
        Host dsp(48000.0, true, uri);
        ParentWindow parent(kDefaultSize);
        LV2UI_Handle ui = open(parent, &dsp, uri);
        ASSERT_NE(ui, nullptr);
        drag_threshold(parent, ui, /*release=*/true);
        const uint32_t thresh = dsp.index("thresh");
        ASSERT_EQ(host_.touches.size(), 2u);
        EXPECT_EQ(host_.touches.front().port, thresh);
        EXPECT_TRUE(host_.touches.front().grabbed);
        EXPECT_FALSE(host_.touches.back().grabbed);
        ASSERT_FALSE(host_.writes.empty());
        float last = 0.0f;
        for (const auto& w : host_.writes) {
            EXPECT_EQ(w.port, thresh);
            EXPECT_LT(w.value, last) << "plain dB, stepping down with the pointer";
            last = w.value;
        }
        ui_descriptor().cleanup(ui);
    }
}

TEST_F(Lv2Editor, RefusesAPluginThatIsNotOurs) {
    Host dsp;
    ParentWindow parent(kDefaultSize);
    EXPECT_EQ(open(parent, &dsp, "urn:another:plugin"), nullptr);
}

TEST_F(Lv2Editor, ClosingDuringADragEndsTheTouch) {
    Host dsp;
    ParentWindow parent(kDefaultSize);
    LV2UI_Handle ui = open(parent, &dsp);
    ASSERT_NE(ui, nullptr);
    drag_threshold(parent, ui, /*release=*/false);
    ASSERT_EQ(host_.touches.size(), 1u);
    ui_descriptor().cleanup(ui);
    ASSERT_EQ(host_.touches.size(), 2u);
    EXPECT_FALSE(host_.touches.back().grabbed);
}

TEST_F(Lv2Editor, WithoutInstanceAccessTheEditorFollowsPortEvents) {
    Host dsp;  // only for the port numbers
    ParentWindow parent(kDefaultSize);
    LV2UI_Handle ui = open(parent, nullptr);
    ASSERT_NE(ui, nullptr);
    settle(ui);
    const auto before = parent.editor_pixels();
    const float thresh = -40.0f;
    ui_descriptor().port_event(ui, dsp.index("thresh"), sizeof(float), 0, &thresh);
    EXPECT_TRUE(idle_until_changed(ui, parent, before)) << "the threshold marks moved";

    // Its edits still reach the host, from the value the host set.
    drag_threshold(parent, ui, /*release=*/true);
    ASSERT_FALSE(host_.writes.empty());
    EXPECT_LT(host_.writes.front().value, thresh);
    ui_descriptor().cleanup(ui);
}

// What a host does for a UI that subscribed to the display port: each event
// the last run wrote there goes to port_event, in the given format.
void forward_display_events(const LV2UI_Descriptor& descriptor, LV2UI_Handle ui, Host& dsp, uint32_t format) {
    LV2_ATOM_SEQUENCE_FOREACH(&dsp.display(), event) {
        descriptor.port_event(ui, dsp.index("display"), sizeof(LV2_Atom) + event->body.size, format, &event->body);
    }
}

TEST_F(Lv2Editor, WithoutInstanceAccessMetersAndHistoryComeThroughTheDisplayPort) {
    Host dsp;
    dsp.activate();
    ParentWindow parent(kDefaultSize);
    LV2UI_Handle ui = open(parent, nullptr);
    ASSERT_NE(ui, nullptr);
    settle(ui);
    const auto before = parent.editor_pixels();
    const uint32_t display = dsp.index("display");
    const uint32_t event_transfer = UridMap::instance().map(LV2_ATOM__eventTransfer);

    const auto loud = test_signal(48000, 0.5);
    const auto run_block = [&](size_t pos) {
        std::copy_n(loud[0].begin() + pos, 512, dsp.buffer("in_l").begin());
        std::copy_n(loud[1].begin() + pos, 512, dsp.buffer("in_r").begin());
        dsp.run(512);
    };

    // What is not a display record changes nothing: another format, a cut
    // atom, damaged records.
    run_block(0);
    forward_display_events(ui_descriptor(), ui, dsp, 0);
    forward_display_events(ui_descriptor(), ui, dsp, UridMap::instance().map(LV2_ATOM__atomTransfer));
    const LV2_Atom_Event& event = *lv2_atom_sequence_begin(&dsp.display().body);
    ui_descriptor().port_event(ui, display, sizeof(LV2_Atom) + event.body.size - 1, event_transfer, &event.body);
    struct {
        LV2_Atom atom;
        veltrano::DisplayRecord record;
    } hostile{{sizeof(veltrano::DisplayRecord), event.body.type}, {}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const veltrano::DisplayRecord damaged[] = {
        {.point_count = 1, .meters = {nan, 0, -12}, .points = {}},
        {.point_count = 1, .meters = {0, 0, -12}, .points = {{{nan, 0, -12}}}},
        {.point_count = veltrano::kRecordPoints + 1, .meters = {0, 0, -12}, .points = {}},
    };
    for (const auto& record : damaged) {
        hostile.record = record;
        ui_descriptor().port_event(ui, display, sizeof hostile, event_transfer, &hostile);
    }
    EXPECT_FALSE(idle_until_changed(ui, parent, before));

    for (size_t pos = 512; pos + 512 <= loud[0].size(); pos += 512) {
        run_block(pos);
        forward_display_events(ui_descriptor(), ui, dsp, event_transfer);
    }
    EXPECT_TRUE(idle_until_changed(ui, parent, before)) << "meters and history from the DSP instance's records";
    ui_descriptor().cleanup(ui);
}

TEST_F(Lv2Editor, HostResizeIsAppliedAndNeverBelowTheMinimum) {
    Host dsp;
    ParentWindow parent(kDefaultSize);
    LV2UI_Handle ui = open(parent, &dsp);
    ASSERT_NE(ui, nullptr);
    const auto* resize = static_cast<const LV2UI_Resize*>(ui_descriptor().extension_data(LV2_UI__resize));
    ASSERT_NE(resize, nullptr);
    EXPECT_EQ(resize->ui_resize(ui, 1000, 600), 0);
    EXPECT_EQ(parent.editor_size(), (PixelSize{1000, 600}));
    EXPECT_NE(resize->ui_resize(ui, 300, 200), 0);
    EXPECT_EQ(parent.editor_size(), (PixelSize{1000, 600}));
    ui_descriptor().cleanup(ui);
    EXPECT_NE(dsp.document().find(R"(\"size\":[1000,600])"), std::string::npos) << "the size is saved";
}

}  // namespace
}  // namespace lv2_test
