// The editor through the CLAP entry point, as a host opens it: the gui
// extension embedded into the host's X11 windows, frames from the host's
// timer and descriptor watching, size negotiation and persistence, and the
// editor's lifecycle beside a running audio thread.

#include <X11/keysym.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "clap_gui_host.h"
#include "display_fixture.h"
#include "host_window.h"

namespace editor_test {
namespace {

constexpr PixelSize kDefaultSize{880, 500};
constexpr PixelSize kMinimumSize{780, 440};
constexpr uint32_t kLoudBlockFrames = 512;
constexpr int kCycles = 3;
constexpr int kInstances = 3;
constexpr int kCornerInset = 4;  // inside the 12-point resize corner
constexpr int kHalfCorner = 6;

using Size = std::pair<uint32_t, uint32_t>;

// How the state document writes a window size.
std::string size_in_state(Size size) {
    std::string text = "[";
    text += std::to_string(size.first);
    text += ',';
    text += std::to_string(size.second);
    text += ']';
    return text;
}

// Whether the window shows the editor's own frame: its top bar and footer fills.
void expect_editor_drawn(const ParentWindow& parent, PixelSize size) {
    ASSERT_EQ(parent.editor_size(), size);
    const std::vector<uint32_t> pixels = parent.editor_pixels();
    ASSERT_EQ(pixels.size(), size_t(size.width) * size.height);
    EXPECT_EQ(pixel_at(pixels, size.width, 2, 2), kTopBarFill);
    EXPECT_EQ(pixel_at(pixels, size.width, 2, size.height - 3), kFooterFill);
}

// A window that has just changed size shows its new frame a frame later on
// a loaded machine (or under a sanitizer): a few more rounds, bounded.
void wait_until_drawn(ClapGuiInstance& instance, const ParentWindow& parent, uint32_t width) {
    for (int round = 0; round < 40 && pixel_at(parent.editor_pixels(), width, 2, 2) != kTopBarFill; ++round) {
        instance.dispatch_fds(50);
        instance.fire_timers();
    }
}

void process_loud_blocks(ClapGuiInstance& instance, clap_test::AudioBlock& block, int count) {
    clap_test::InputEvents none;
    clap_test::OutputEvents out;
    for (int i = 0; i < count; ++i) {
        block.fill_loud(uint32_t(i) * block.frames);
        instance.plugin->process(instance.plugin, &block.process(none.list(), out.list()));
    }
}

// Drags the resize corner from its inside by (dx, dy), a descriptor dispatch
// after each step as the host's event loop would do.
void drag_resize_corner(ClapGuiInstance& instance, const ParentWindow& parent, int dx, int dy) {
    const auto [w, h] = instance.size();
    const int x = int(w) - kCornerInset, y = int(h) - kCornerInset;
    parent.press(x, y);
    instance.dispatch_fds();
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
        parent.drag_to(x + dx * step / kSteps, y + dy * step / kSteps);
        instance.dispatch_fds();
    }
    parent.release(x + dx, y + dy);
    instance.dispatch_fds();
}

using ClapEditor = DisplayTest;

TEST_F(ClapEditor, OffersOnlyTheEmbeddedX11Api) {
    ClapGuiInstance instance;
    const clap_plugin_gui& gui = *instance.gui;
    struct Case {
        const char* api;
        bool floating;
        bool supported;
    };
    for (const Case& c : {Case{CLAP_WINDOW_API_X11, false, true}, Case{CLAP_WINDOW_API_X11, true, false},
                          Case{CLAP_WINDOW_API_WIN32, false, false}, Case{CLAP_WINDOW_API_WAYLAND, false, false},
                          Case{nullptr, false, false}}) {
        EXPECT_EQ(gui.is_api_supported(instance.plugin, c.api, c.floating), c.supported)
            << (c.api ? c.api : "null") << (c.floating ? " floating" : " embedded");
        EXPECT_EQ(gui.create(instance.plugin, c.api, c.floating), c.supported) << (c.api ? c.api : "null");
        gui.destroy(instance.plugin);
    }
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui.get_preferred_api(instance.plugin, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);

    ASSERT_TRUE(gui.create(instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui.create(instance.plugin, CLAP_WINDOW_API_X11, false)) << "one editor per instance at a time";
    clap_window other{};
    other.api = CLAP_WINDOW_API_X11;
    EXPECT_FALSE(gui.set_transient(instance.plugin, &other));
    other.x11 = 0;
    EXPECT_FALSE(gui.set_parent(instance.plugin, &other)) << "an embedded editor needs a parent";
    gui.destroy(instance.plugin);
}

TEST_F(ClapEditor, OpensClosesAndReopensOnSeveralInstances) {
    std::vector<std::unique_ptr<ClapGuiInstance>> instances;
    std::vector<std::unique_ptr<ParentWindow>> parents;
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(std::make_unique<ClapGuiInstance>());
        parents.push_back(std::make_unique<ParentWindow>(kDefaultSize));
    }
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        for (int i = 0; i < kInstances; ++i) {
            ClapGuiInstance& instance = *instances[i];
            ASSERT_TRUE(instance.open(parents[i]->id())) << "instance " << i << ", cycle " << cycle;
            ASSERT_EQ(instance.timers.size(), 1u);
            EXPECT_EQ(instance.timers[0].period_ms, 25u);
            EXPECT_EQ(instance.fds.size(), 1u);
        }
        // All open at once, each in its own window, each drawing its own
        // frames. The windows overlap: each is brought up before it is read.
        for (int i = 0; i < kInstances; ++i) {
            parents[i]->raise();
            wait_past_frame_period();
            instances[i]->fire_timers();
            expect_editor_drawn(*parents[i], kDefaultSize);
        }
        for (int i = 0; i < kInstances; ++i) {
            instances[i]->close();
            EXPECT_EQ(parents[i]->editor_window(), 0u) << "the editor's window goes with it";
            EXPECT_TRUE(instances[i]->timers.empty());
            EXPECT_TRUE(instances[i]->fds.empty());
        }
    }
    for (const auto& instance : instances) EXPECT_EQ(instance->timers_registered, kCycles);
}

TEST_F(ClapEditor, TimerTicksDrawFramesAsAudioMovesTheMeters) {
    ClapGuiInstance instance;
    ParentWindow parent(kDefaultSize);
    ASSERT_TRUE(instance.plugin->activate(instance.plugin, ClapGuiInstance::kSampleRate, 1, ClapGuiInstance::kMaxFrames));
    ASSERT_TRUE(instance.plugin->start_processing(instance.plugin));
    ASSERT_TRUE(instance.open(parent.id()));
    const std::vector<uint32_t> before = parent.editor_pixels();

    clap_test::AudioBlock block(kLoudBlockFrames);
    process_loud_blocks(instance, block, 60);
    wait_past_frame_period();
    EXPECT_EQ(parent.editor_pixels(), before) << "no frame without a host call";

    instance.fire_timers();
    EXPECT_NE(parent.editor_pixels(), before) << "the timer's frame shows the new meters and history";

    instance.close();
    instance.plugin->stop_processing(instance.plugin);
    instance.plugin->deactivate(instance.plugin);
}

// A software renderer draws only what changed into the picture it keeps:
// after frames of moving meters and history, the window shows exactly what
// drawing the same frame whole shows.
// A software renderer draws only what changed into the picture it keeps:
// after frames of moving meters and history, the window shows exactly what
// drawing the same frame whole shows, at a whole scale and a fractional one.
void expect_parts_show_the_whole_frame(double scale) {
    ClapGuiInstance instance;
    const PixelSize size{uint32_t(kDefaultSize.width * scale), uint32_t(kDefaultSize.height * scale)};
    ParentWindow parent(size);
    ASSERT_TRUE(instance.plugin->activate(instance.plugin, ClapGuiInstance::kSampleRate, 1, ClapGuiInstance::kMaxFrames));
    ASSERT_TRUE(instance.plugin->start_processing(instance.plugin));
    ASSERT_TRUE(instance.gui->create(instance.plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(instance.gui->set_scale(instance.plugin, scale));
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    ASSERT_TRUE(instance.gui->set_parent(instance.plugin, &window));
    clap_test::AudioBlock block(kLoudBlockFrames);
    clap_test::InputEvents none;
    clap_test::OutputEvents out;
    constexpr int kFrames = 30;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Bursts of changing loudness, so that the traces and meters move.
        for (int b = 0; b < 3; ++b) {
            block.fill_loud(uint32_t(frame * 3 + b) * block.frames);
            const float gain = float(1 + (frame + b) % 5) / 5.0f;
            for (auto& channel : block.input)
                for (float& sample : channel) sample *= gain;
            instance.plugin->process(instance.plugin, &block.process(none.list(), out.list()));
        }
        wait_past_frame_period();
        instance.fire_timers();
    }
    // Input is shown at once, whatever the renderer's pace held back: a
    // move over the footer's empty left end shows the last frame.
    const auto show_last_frame = [&] {
        parent.move_to(kCornerInset, int(parent.editor_size()->height) - kCornerInset);
        ASSERT_TRUE(instance.dispatch_fds());
    };
    show_last_frame();
    const std::vector<uint32_t> in_parts = parent.editor_pixels();

    // Another scale and back: new fonts, new sizes, the frame drawn whole.
    for (const double next : {2.5, scale}) {
        ASSERT_TRUE(instance.gui->set_scale(instance.plugin, next));
        show_last_frame();
    }
    ASSERT_EQ(parent.editor_size(), size);
    const std::vector<uint32_t> whole = parent.editor_pixels();
    ASSERT_EQ(in_parts.size(), whole.size());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += in_parts[i] != whole[i];
    EXPECT_EQ(differing, 0u) << "of " << whole.size() << " pixels at scale " << scale;
    instance.close();
    instance.plugin->stop_processing(instance.plugin);
    instance.plugin->deactivate(instance.plugin);
}

TEST_F(ClapEditor, FramesDrawnInPartsShowWhatAWholeFrameShows) {
    for (const double scale : {1.0, 1.5}) expect_parts_show_the_whole_frame(scale);
}

TEST_F(ClapEditor, SizeIsNegotiatedAndNeverBelowTheMinimum) {
    ClapGuiInstance instance;
    const clap_plugin_gui& gui = *instance.gui;
    ASSERT_TRUE(gui.create(instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE(gui.can_resize(instance.plugin));
    clap_gui_resize_hints hints{};
    ASSERT_TRUE(gui.get_resize_hints(instance.plugin, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_FALSE(hints.preserve_aspect_ratio);

    struct Case {
        Size asked;
        Size adjusted;
    };
    for (const Case& c : {Case{{100, 100}, {780, 440}}, Case{{779, 1000}, {780, 1000}}, Case{{2000, 439}, {2000, 440}},
                          Case{{780, 440}, {780, 440}}, Case{{1000, 600}, {1000, 600}}}) {
        uint32_t w = c.asked.first, h = c.asked.second;
        ASSERT_TRUE(gui.adjust_size(instance.plugin, &w, &h));
        EXPECT_EQ(Size(w, h), c.adjusted) << c.asked.first << "x" << c.asked.second;
    }

    EXPECT_EQ(instance.size(), Size(kDefaultSize.width, kDefaultSize.height)) << "a new instance's size";
    EXPECT_FALSE(gui.set_size(instance.plugin, 700, 400));
    EXPECT_FALSE(gui.set_size(instance.plugin, 1000, kMinimumSize.height - 1));
    EXPECT_EQ(instance.size(), Size(kDefaultSize.width, kDefaultSize.height)) << "a refused size changes nothing";

    // Before the window exists and while it is open.
    ASSERT_TRUE(gui.set_size(instance.plugin, 1000, 600));
    ParentWindow parent({1300, 800});
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    ASSERT_TRUE(gui.set_parent(instance.plugin, &window));
    EXPECT_EQ(parent.editor_size(), (PixelSize{1000, 600}));
    ASSERT_TRUE(gui.set_size(instance.plugin, 1200, 700));
    EXPECT_EQ(instance.size(), Size(1200, 700));
    expect_editor_drawn(parent, {1200, 700});
    gui.destroy(instance.plugin);
}

// 100000 x 100000 pixels would take gigabytes of frame buffers and seconds
// to open: the host gets what the largest displays need, and no stored size
// or scale makes the window larger.
TEST_F(ClapEditor, AnAbsurdSizeIsBoundedToWhatDisplaysNeed) {
    constexpr uint32_t kLargestDisplays = 8192;
    constexpr uint32_t kAbsurd = 100000;
    ClapGuiInstance instance;
    const clap_plugin_gui& gui = *instance.gui;
    ASSERT_TRUE(gui.create(instance.plugin, CLAP_WINDOW_API_X11, false));
    uint32_t w = kAbsurd, h = kAbsurd;
    ASSERT_TRUE(gui.adjust_size(instance.plugin, &w, &h));
    EXPECT_EQ(w, h);
    EXPECT_LE(w, kLargestDisplays);
    EXPECT_GE(w, kDefaultSize.width) << "room for the editor at its own size";
    EXPECT_FALSE(gui.set_size(instance.plugin, kAbsurd, kAbsurd));
    EXPECT_FALSE(gui.set_size(instance.plugin, w + 1, h));
    ASSERT_TRUE(gui.set_size(instance.plugin, w, h));
    EXPECT_EQ(instance.size(), Size(w, h));
    ASSERT_TRUE(gui.set_scale(instance.plugin, 2.0));
    EXPECT_EQ(instance.size(), Size(w, h));
    ASSERT_TRUE(gui.set_scale(instance.plugin, 1.0));

    // An older project's size beyond it still loads, and opens within it.
    ASSERT_TRUE(gui.set_size(instance.plugin, 1111, 5555));
    std::string saved = instance.save();
    const size_t at = saved.find("[1111,5555]");
    ASSERT_NE(at, std::string::npos);
    saved.replace(at, 11, "[9999,9999]");
    ClapGuiInstance restored;
    ASSERT_TRUE(restored.load(saved));
    ASSERT_TRUE(restored.gui->create(restored.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ(restored.size(), Size(w, h));
}

TEST_F(ClapEditor, WindowSizeIsSavedAndARestoredInstanceOpensAtIt) {
    std::string saved;
    {
        ClapGuiInstance instance;
        ParentWindow parent({1300, 800});
        ASSERT_TRUE(instance.open(parent.id()));
        ASSERT_TRUE(instance.gui->set_size(instance.plugin, 1111, 555));
        instance.close();
        saved = instance.save();
    }
    const std::string document = saved.substr(8);
    EXPECT_NE(document.find("editor-state"), std::string::npos) << document;
    EXPECT_NE(document.find("[1111,555]"), std::string::npos) << document;

    ClapGuiInstance restored;
    ASSERT_TRUE(restored.load(saved));
    ASSERT_TRUE(restored.gui->create(restored.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ(restored.size(), Size(1111, 555)) << "the host sizes its window before the parent is set";
    restored.close();
    ParentWindow parent({1300, 800});
    ASSERT_TRUE(restored.open(parent.id()));
    expect_editor_drawn(parent, {1111, 555});

    // Reopening keeps the size too.
    restored.close();
    ASSERT_TRUE(restored.open(parent.id()));
    EXPECT_EQ(parent.editor_size(), (PixelSize{1111, 555}));
}

TEST_F(ClapEditor, ResizeCornerAsksTheHostAndNeverBelowTheMinimum) {
    ClapGuiInstance instance;
    ParentWindow parent({1300, 800});
    ASSERT_TRUE(instance.open(parent.id()));

    drag_resize_corner(instance, parent, 100, 60);
    ASSERT_FALSE(instance.resize_requests.empty()) << "dragging the corner asks the host";
    // The pointer's last position in the window plus half the corner square.
    const Size grown = instance.resize_requests.back();
    EXPECT_EQ(grown, Size(kDefaultSize.width - kCornerInset + 100 + kHalfCorner,
                          kDefaultSize.height - kCornerInset + 60 + kHalfCorner));
    EXPECT_EQ(instance.size(), grown) << "the host agreed";
    EXPECT_EQ(parent.editor_size(), (PixelSize{grown.first, grown.second}));
    EXPECT_NE(instance.save().find(size_in_state(grown)), std::string::npos) << "the new size is saved";

    instance.resize_requests.clear();
    drag_resize_corner(instance, parent, -900, -700);
    ASSERT_FALSE(instance.resize_requests.empty());
    for (const Size& asked : instance.resize_requests) {
        EXPECT_GE(asked.first, kMinimumSize.width);
        EXPECT_GE(asked.second, kMinimumSize.height);
    }
    EXPECT_EQ(instance.resize_requests.back(), Size(kMinimumSize.width, kMinimumSize.height));

    // A host that refuses leaves the editor as it was.
    instance.resize_requests.clear();
    instance.accept_resizes = false;
    drag_resize_corner(instance, parent, 200, 200);
    ASSERT_FALSE(instance.resize_requests.empty());
    EXPECT_EQ(instance.size(), Size(kMinimumSize.width, kMinimumSize.height));
    EXPECT_EQ(parent.editor_size(), kMinimumSize);
}

// Ctrl with + zooms the editor: its window grows to the zoomed minimum (the
// host asked), the zoom is saved with the size and a restored instance opens
// zoomed; at the zoom's minimum the host cannot shrink it further.
TEST_F(ClapEditor, ZoomGrowsTheMinimumAndIsSavedWithTheWindow) {
    constexpr unsigned kCtrl = 1u << 2;  // X's ControlMask
    std::string saved;
    {
        ClapGuiInstance instance;
        ParentWindow parent({1300, 800});
        ASSERT_TRUE(instance.open(parent.id()));
        for (int step = 0; step < 2; ++step) {  // 100 % to 125 % to 150 %
            parent.tap_key(XK_equal, kCtrl);
            instance.dispatch_fds();
            instance.fire_timers();
        }
        // On a loaded machine the second key can reach the editor's own
        // connection a frame later: a few more rounds, bounded.
        const auto zoomed = [&] { return !instance.resize_requests.empty() && instance.size() == Size(1170, 660); };
        for (int round = 0; round < 20 && !zoomed(); ++round) {
            instance.dispatch_fds(50);
            instance.fire_timers();
        }
        ASSERT_FALSE(instance.resize_requests.empty()) << "880 x 500 is below the zoomed minimum";
        EXPECT_EQ(instance.resize_requests.back(), Size(1170, 660));
        EXPECT_EQ(instance.size(), Size(1170, 660));
        uint32_t w = 800, h = 450;
        ASSERT_TRUE(instance.gui->adjust_size(instance.plugin, &w, &h));
        EXPECT_EQ(Size(w, h), Size(1170, 660));
        EXPECT_FALSE(instance.gui->set_size(instance.plugin, 1000, 600));
        wait_until_drawn(instance, parent, 1170);
        expect_editor_drawn(parent, {1170, 660});
        // The top bar is 36 points, 54 pixels, tall.
        EXPECT_EQ(pixel_at(parent.editor_pixels(), 1170, 2, 50), kTopBarFill);
        instance.close();
        saved = instance.save();
    }
    EXPECT_NE(saved.find(R"({\"size\":[1170,660],\"zoom\":150})"), std::string::npos) << saved.substr(8);

    ClapGuiInstance restored;
    ASSERT_TRUE(restored.load(saved));
    ParentWindow parent({1300, 800});
    ASSERT_TRUE(restored.open(parent.id()));
    EXPECT_EQ(parent.editor_size(), (PixelSize{1170, 660}));
    wait_until_drawn(restored, parent, 1170);
    EXPECT_EQ(pixel_at(parent.editor_pixels(), 1170, 2, 50), kTopBarFill);
}

TEST_F(ClapEditor, HostsWithoutTimersOrExtensionsStillGetAWorkingEditor) {
    struct Case {
        const char* host;
        HostFeatures features;
    };
    for (const Case& c : {Case{"no gui, timers or fds", {.gui = false, .timers = false, .fds = false}},
                          Case{"gui without request_resize", {.resize = false}},
                          Case{"no get_extension", {.extensions = false}}}) {
        SCOPED_TRACE(c.host);
        ClapGuiInstance instance(c.features);
        ParentWindow parent({1300, 800});
        ASSERT_TRUE(instance.open(parent.id()));
        expect_editor_drawn(parent, kDefaultSize);
        ASSERT_TRUE(instance.gui->set_size(instance.plugin, 1000, 600));
        expect_editor_drawn(parent, {1000, 600});
        ASSERT_TRUE(instance.gui->hide(instance.plugin));
        ASSERT_TRUE(instance.gui->show(instance.plugin));
        expect_editor_drawn(parent, {1000, 600});
        // Asking to grow, with no host to agree, keeps the size.
        drag_resize_corner(instance, parent, 100, 60);
        EXPECT_EQ(instance.size(), Size(1000, 600));
        instance.close();
        EXPECT_EQ(parent.editor_window(), 0u);
    }
}

clap_id gesture_param(const clap_test::AnyEvent& e) {
    return e.header.type == CLAP_EVENT_PARAM_VALUE ? e.value.param_id : e.gesture.param_id;
}

TEST_F(ClapEditor, ClosingDuringAKnobDragEndsItsGesture) {
    ClapGuiInstance instance;
    ParentWindow parent(kDefaultSize);
    ASSERT_TRUE(instance.open(parent.id()));
    drag_threshold_knob_without_release(parent, [&] { instance.fire_timers(); }, [&] { instance.dispatch_fds(); });
    instance.close();

    clap_test::InputEvents none;
    clap_test::OutputEvents out(4096);
    instance.params->flush(instance.plugin, none.list(), out.list());
    const clap_id thresh = clap_test::host_id_for("thresh");
    ASSERT_GE(out.events.size(), 3u) << "the drag began and moved the knob";
    EXPECT_EQ(out.events.front().header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.events.back().header.type, CLAP_EVENT_PARAM_GESTURE_END) << "closing ended the gesture";
    for (const clap_test::AnyEvent& e : out.events) EXPECT_EQ(gesture_param(e), thresh);
    const auto ends = std::ranges::count_if(
        out.events, [](const clap_test::AnyEvent& e) { return e.header.type == CLAP_EVENT_PARAM_GESTURE_END; });
    EXPECT_EQ(ends, 1);
    // The knob steps down with the pointer (the curve behind it would not).
    double last = 1.0;
    for (const clap_test::AnyEvent& e : out.events) {
        if (e.header.type != CLAP_EVENT_PARAM_VALUE) continue;
        EXPECT_LT(e.value.value, last);
        last = e.value.value;
    }
}

// A pen tablet, a remote desktop or a busy GUI thread delivers a move and
// the press after it together: the press lands where it happened, and the
// move before it is no drag.
TEST_F(ClapEditor, APressRightAfterAMoveIsNotADrag) {
    ClapGuiInstance instance;
    ParentWindow parent(kDefaultSize);
    ASSERT_TRUE(instance.open(parent.id()));
    constexpr int kApproach = 80;
    for (int i = 0; i < 3; ++i) {
        wait_past_frame_period();
        instance.fire_timers();
    }
    parent.move_to(kThresholdKnobX, kThresholdKnobY + kApproach);
    ASSERT_TRUE(instance.dispatch_fds());
    parent.move_to(kThresholdKnobX, kThresholdKnobY);
    parent.press(kThresholdKnobX, kThresholdKnobY);
    ASSERT_TRUE(instance.dispatch_fds());
    parent.release(kThresholdKnobX, kThresholdKnobY);
    instance.dispatch_fds();

    clap_test::InputEvents none;
    clap_test::OutputEvents out(4096);
    instance.params->flush(instance.plugin, none.list(), out.list());
    for (const clap_test::AnyEvent& e : out.events)
        EXPECT_NE(e.header.type, CLAP_EVENT_PARAM_VALUE) << "parameter " << e.value.param_id << " set to " << e.value.value;
    instance.close();
}

TEST_F(ClapEditor, ClosingAndReopeningWhileAudioRuns) {
    ClapGuiInstance instance;
    ParentWindow parent(kDefaultSize);
    ASSERT_TRUE(instance.plugin->activate(instance.plugin, ClapGuiInstance::kSampleRate, 1, ClapGuiInstance::kMaxFrames));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        if (!instance.plugin->start_processing(instance.plugin)) return;
        clap_test::AudioBlock block(kLoudBlockFrames);
        clap_test::InputEvents none;
        clap_test::OutputEvents out(4096);
        while (!stop.load()) {
            block.fill_loud(uint32_t(blocks.load()) * kLoudBlockFrames);
            instance.plugin->process(instance.plugin, &block.process(none.list(), out.list()));
            out.events.clear();
            ++blocks;
        }
        instance.plugin->stop_processing(instance.plugin);
    });
    for (int cycle = 0; cycle < 2 * kCycles; ++cycle) {
        ASSERT_TRUE(instance.open(parent.id()));
        for (int tick = 0; tick < 3; ++tick) {
            wait_past_frame_period();
            instance.fire_timers();
        }
        instance.close();
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    instance.plugin->deactivate(instance.plugin);
}

TEST_F(ClapEditor, DestroyingTheInstanceWithTheEditorOpen) {
    ClapGuiInstance instance;
    ParentWindow parent(kDefaultSize);
    ASSERT_TRUE(instance.open(parent.id()));
    ASSERT_NE(parent.editor_window(), 0u);
    instance.destroy();
    EXPECT_EQ(parent.editor_window(), 0u);
    EXPECT_TRUE(instance.timers.empty()) << "the timer is given back to the host";
    EXPECT_TRUE(instance.fds.empty());
}

TEST_F(ClapEditor, HostDestroyingItsWindowFirst) {
    ClapGuiInstance instance;
    auto parent = std::make_unique<ParentWindow>(kDefaultSize);
    ASSERT_TRUE(instance.open(parent->id()));
    parent->destroy();
    instance.fire_timers();
    instance.close();
    ParentWindow next(kDefaultSize);
    ASSERT_TRUE(instance.open(next.id()));
    expect_editor_drawn(next, kDefaultSize);
}

// The host's gui calls after it destroyed its own window (and the editor's
// with it), before the editor's next timer tick; some hosts destroy the gui
// from inside closed().
struct HostCall {
    const char* name;
    void (*call)(ClapGuiInstance&);
    bool destroy_inside_closed = false;
};
constexpr HostCall kCallsAfterTheWindowWent[] = {
    {"set_size", [](ClapGuiInstance& i) { i.gui->set_size(i.plugin, 1000, 600); }},
    {"show", [](ClapGuiInstance& i) { i.gui->show(i.plugin); }},
    {"hide", [](ClapGuiInstance& i) { i.gui->hide(i.plugin); }},
    {"set_scale", [](ClapGuiInstance& i) { i.gui->set_scale(i.plugin, 2.0); }},
    {"timer tick", [](ClapGuiInstance& i) { i.fire_timers(); }},
    {"fd dispatch", [](ClapGuiInstance& i) { i.dispatch_fds(0); }},
    {"set_size, destroyed in closed", [](ClapGuiInstance& i) { i.gui->set_size(i.plugin, 1000, 600); }, true},
    {"timer tick, destroyed in closed", [](ClapGuiInstance& i) { i.fire_timers(); }, true},
};

// The host's keys (Space for its transport, its shortcuts) keep working
// after the user touched a control.
TEST_F(ClapEditor, TouchingAControlLeavesTheKeyboardFocusWithTheHost) {
    ClapGuiInstance instance;
    ParentWindow parent(kDefaultSize);
    ASSERT_TRUE(instance.open(parent.id()));
    parent.focus();
    drag_threshold_knob_without_release(
        parent, [&] { instance.fire_timers(); }, [&] { instance.dispatch_fds(); });
    parent.release(kThresholdKnobX, kThresholdKnobY + 24);
    instance.dispatch_fds();
    instance.fire_timers();
    EXPECT_EQ(parent.focused_window(), parent.id());
    instance.close();
}

// X errors on the editor's own connection must neither end the process (the
// default handler's exit) nor reach the host's handler, which stays installed.
TEST_F(ClapEditor, AStaleParentWindowIdOpensNothing) {
    HostErrorHandler host_handler;
    ClapGuiInstance instance;
    unsigned long stale = 0;
    {
        ParentWindow gone(kDefaultSize);
        stale = gone.id();
    }
    ASSERT_TRUE(instance.gui->create(instance.plugin, CLAP_WINDOW_API_X11, false));
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = stale;
    EXPECT_FALSE(instance.gui->set_parent(instance.plugin, &window));
    EXPECT_TRUE(instance.timers.empty());
    instance.close();
    EXPECT_TRUE(host_handler.still_installed());
    EXPECT_EQ(host_handler.errors_seen(), 0);

    ParentWindow next(kDefaultSize);
    ASSERT_TRUE(instance.open(next.id()));
    expect_editor_drawn(next, kDefaultSize);
}

TEST_F(ClapEditor, HostDestroyingItsWindowThenCallingTheGuiTellsTheHostItIsGone) {
    HostErrorHandler host_handler;
    for (const HostCall& c : kCallsAfterTheWindowWent) {
        SCOPED_TRACE(c.name);
        ClapGuiInstance instance;
        instance.destroy_on_closed = c.destroy_inside_closed;
        auto parent = std::make_unique<ParentWindow>(kDefaultSize);
        ASSERT_TRUE(instance.open(parent->id()));
        parent->destroy();
        c.call(instance);
        instance.fire_timers();
        EXPECT_EQ(instance.closed_destroyed, 1) << "closed(was_destroyed = true), once";
        EXPECT_TRUE(instance.timers.empty()) << "no more frames";
        EXPECT_TRUE(instance.fds.empty());
        instance.close();
        ParentWindow next({1300, 800});
        ASSERT_TRUE(instance.open(next.id()));
        const auto [width, height] = instance.size();
        expect_editor_drawn(next, {width, height});
        EXPECT_EQ(instance.closed_destroyed, 1);
    }
    EXPECT_TRUE(host_handler.still_installed());
    EXPECT_EQ(host_handler.errors_seen(), 0);
}

TEST_F(ClapEditor, ScaleFactorsAreBoundedAndEveryWindowHasPixels) {
    ClapGuiInstance instance;
    ASSERT_TRUE(instance.gui->create(instance.plugin, CLAP_WINDOW_API_X11, false));
    struct Case {
        double scale;
        bool accepted;
        Size size;  // of the default 880 x 500 window
    };
    for (const Case& c : {Case{1e-6, true, {220, 125}}, Case{0.25, true, {220, 125}}, Case{16.0, true, {7040, 4000}},
                          Case{64.0, true, {7040, 4000}}, Case{1.5, true, {1320, 750}}, Case{0.0, false, {1320, 750}},
                          Case{-2.0, false, {1320, 750}}, Case{std::nan(""), false, {1320, 750}},
                          Case{INFINITY, false, {1320, 750}}}) {
        EXPECT_EQ(instance.gui->set_scale(instance.plugin, c.scale), c.accepted) << c.scale;
        EXPECT_EQ(instance.size(), c.size) << c.scale;
    }
    // The smallest scale still opens a drawn window.
    ASSERT_TRUE(instance.gui->set_scale(instance.plugin, 1e-6));
    ParentWindow parent(kDefaultSize);
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    ASSERT_TRUE(instance.gui->set_parent(instance.plugin, &window));
    EXPECT_EQ(parent.editor_size(), (PixelSize{220, 125}));
    EXPECT_EQ(pixel_at(parent.editor_pixels(), 220, 1, 1), kTopBarFill);
    instance.close();
}

}  // namespace
}  // namespace editor_test
