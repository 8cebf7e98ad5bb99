// The editor through the VST3 entry points: the controller's view embedded
// into the host's X11 windows, frames from the host's run loop, and the
// view's size negotiation and persistence.

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "display_fixture.h"
#include "host_window.h"
#include "vst3_test_host.h"

namespace editor_test {
namespace {

using namespace vst3_test;
using vst3::linux_ui::FileDescriptor;
using vst3::linux_ui::IEventHandler;
using vst3::linux_ui::IRunLoop;
using vst3::linux_ui::ITimerHandler;
using vst3::linux_ui::TimerInterval;

constexpr PixelSize kDefaultSize{880, 500};
constexpr int kCycles = 3;

// The host's frame around a view: it offers its run loop (recording what is
// registered) and, asked to resize, resizes and tells the view.
class HostFrame final : public IPlugFrame, public IRunLoop {
public:
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        *obj = nullptr;
        if (same_uid(iid, FUnknown::iid) || same_uid(iid, IPlugFrame::iid))
            *obj = static_cast<IPlugFrame*>(this);
        else if (same_uid(iid, IRunLoop::iid) && offers_run_loop)
            *obj = static_cast<IRunLoop*>(this);
        else
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 VST3_API addRef() override { return ++refs; }
    uint32 VST3_API release() override { return --refs; }

    tresult VST3_API resizeView(IPlugView* view, ViewRect* rect) override {
        resize_requests.push_back(*rect);
        return view->onSize(rect) == kResultTrue ? kResultTrue : kResultFalse;
    }

    tresult VST3_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) override {
        handler->addRef();
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult VST3_API unregisterEventHandler(IEventHandler* handler) override {
        return drop(handlers, handler);
    }
    tresult VST3_API registerTimer(ITimerHandler* handler, TimerInterval ms) override {
        handler->addRef();
        timers.push_back({handler, ms});
        return kResultOk;
    }
    tresult VST3_API unregisterTimer(ITimerHandler* handler) override { return drop(timers, handler); }

    void fire_timers() const {
        for (const auto& timer : timers) timer.first->onTimer();
    }

    bool offers_run_loop = true;
    std::atomic<uint32> refs{1};
    std::vector<std::pair<IEventHandler*, FileDescriptor>> handlers;
    std::vector<std::pair<ITimerHandler*, TimerInterval>> timers;
    std::vector<ViewRect> resize_requests;

private:
    // The run loop holds a reference on each handler while registered.
    template <typename Handler, typename Value>
    static tresult drop(std::vector<std::pair<Handler*, Value>>& list, Handler* handler) {
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == handler; });
        if (found == list.end()) return kInvalidArgument;
        found->first->release();
        list.erase(found);
        return kResultOk;
    }
};

PixelSize size_of(const ViewRect& r) { return {uint32_t(r.right - r.left), uint32_t(r.bottom - r.top)}; }

PixelSize view_size(IPlugView& view) {
    ViewRect rect{};
    EXPECT_EQ(view.getSize(&rect), kResultOk);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    return size_of(rect);
}

void* parent_handle(const ParentWindow& parent) { return reinterpret_cast<void*>(parent.id()); }

class Vst3View : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(module.loaded());
        plugin = std::make_unique<Plugin>(module);
        ASSERT_TRUE(plugin->ready());
    }

    Ref<IPlugView> create_view() const { return Ref<IPlugView>(plugin->controller->createView(kEditorViewType)); }

    // An active processor fed a loud sine, block after block.
    void play_loud_blocks() {
        constexpr int32 kFrames = 512;
        constexpr int kBlocks = 40;
        BusAudio bus(2, kFrames);
        for (int block = 0; block < kBlocks; ++block) {
            for (auto& channel : bus.samples)
                for (int32 i = 0; i < kFrames; ++i)
                    channel[size_t(i)] = 0.9f * std::sin(float(block * kFrames + i) * 0.05f);
            ASSERT_EQ(run_block(*plugin->processor, kFrames, &bus, &bus), kResultOk);
        }
    }

    Module module;
    std::unique_ptr<Plugin> plugin;
};

TEST_F(Vst3View, OneEditorViewAtATime) {
    EXPECT_EQ(plugin->controller->createView("other"), nullptr);
    EXPECT_EQ(plugin->controller->createView(nullptr), nullptr);
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    EXPECT_EQ(plugin->controller->createView(kEditorViewType), nullptr) << "the one editor is already shown";
    view = Ref<IPlugView>();
    EXPECT_TRUE(create_view()) << "once released, a new view can be made";
}

TEST_F(Vst3View, SupportsOnlyTheX11EmbedPlatform) {
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
    ParentWindow parent(kDefaultSize);
    EXPECT_NE(view->attached(parent_handle(parent), kPlatformTypeHWND), kResultOk);
    EXPECT_NE(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(parent.editor_window(), 0u);
}

TEST_F(Vst3View, AttachedAndRemovedCyclesRunFramesFromTheRunLoop) {
    HostFrame frame;
    ParentWindow parent(kDefaultSize);
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(plugin->setup_and_activate(), kResultOk);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_EQ(view->attached(parent_handle(parent), kPlatformTypeX11EmbedWindowID), kResultOk) << cycle;
        EXPECT_EQ(view->attached(parent_handle(parent), kPlatformTypeX11EmbedWindowID), kResultFalse)
            << "attached twice";
        ASSERT_EQ(frame.timers.size(), 1u);
        EXPECT_EQ(frame.timers[0].second, 25u);
        ASSERT_EQ(frame.handlers.size(), 1u);
        EXPECT_GE(frame.handlers[0].second, 0);

        const std::vector<uint32_t> first = parent.editor_pixels();
        ASSERT_EQ(parent.editor_size(), kDefaultSize);
        EXPECT_EQ(pixel_at(first, kDefaultSize.width, 2, 2), kTopBarFill);
        // Loud audio moves the meters and the history; the next tick shows it.
        play_loud_blocks();
        wait_past_frame_period();
        EXPECT_EQ(parent.editor_pixels(), first) << "no frame without a run-loop call";
        frame.fire_timers();
        EXPECT_NE(parent.editor_pixels(), first);

        ASSERT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(parent.editor_window(), 0u);
        EXPECT_TRUE(frame.timers.empty());
        EXPECT_TRUE(frame.handlers.empty());
    }
    EXPECT_EQ(view->removed(), kResultFalse) << "nothing left to remove";
    view->setFrame(nullptr);
    EXPECT_EQ(frame.refs.load(), 1u) << "the view keeps no reference on the host's frame or run loop";
}

TEST_F(Vst3View, SizeConstraintsAndTheStoredSize) {
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->canResize(), kResultTrue);
    EXPECT_EQ(view_size(*view), kDefaultSize);

    struct Case {
        ViewRect asked;
        ViewRect constrained;
    };
    for (const Case& c : {Case{{0, 0, 100, 100}, {0, 0, 780, 440}}, Case{{10, 20, 1010, 620}, {10, 20, 1010, 620}},
                          Case{{10, 20, 700, 2000}, {10, 20, 790, 2000}}, Case{{0, 0, -5, -5}, {0, 0, 780, 440}}}) {
        ViewRect rect = c.asked;
        EXPECT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
        EXPECT_EQ(size_of(rect), size_of(c.constrained)) << c.asked.right << "x" << c.asked.bottom;
        EXPECT_EQ(rect.left, c.constrained.left);
        EXPECT_EQ(rect.top, c.constrained.top);
    }

    ViewRect bigger{0, 0, 1000, 600};
    EXPECT_EQ(view->onSize(&bigger), kResultTrue);
    EXPECT_EQ(view_size(*view), (PixelSize{1000, 600}));
    ViewRect smaller{0, 0, 500, 300};
    EXPECT_EQ(view->onSize(&smaller), kResultFalse) << "below the minimum";
    EXPECT_EQ(view_size(*view), (PixelSize{780, 440}));
    ViewRect empty{0, 0, 0, 0};
    EXPECT_EQ(view->onSize(&empty), kInvalidArgument);

    ViewRect restored_size{0, 0, 1234, 567};
    ASSERT_EQ(view->onSize(&restored_size), kResultTrue);
    const std::string state = plugin->state();
    EXPECT_NE(state.find("[1234,567]"), std::string::npos) << state;

    // A new instance restored from that state opens at the stored size.
    view = Ref<IPlugView>();
    Plugin restored(module);
    ASSERT_TRUE(restored.ready());
    ASSERT_EQ(restored.load(state), kResultOk);
    Ref<IPlugView> restored_view(restored.controller->createView(kEditorViewType));
    ASSERT_TRUE(restored_view);
    EXPECT_EQ(view_size(*restored_view), (PixelSize{1234, 567}));
    ParentWindow parent({1300, 800});
    ASSERT_EQ(restored_view->attached(parent_handle(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(parent.editor_size(), (PixelSize{1234, 567}));
    ViewRect resized{0, 0, 900, 700};
    ASSERT_EQ(restored_view->onSize(&resized), kResultTrue);
    EXPECT_EQ(parent.editor_size(), (PixelSize{900, 700})) << "an open window follows the host's frame";
    restored_view->removed();
}

TEST_F(Vst3View, ContentScaleFactorScalesThePixelSize) {
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    const auto scaling = view.query<IPlugViewContentScaleSupport>();
    ASSERT_TRUE(scaling);
    EXPECT_EQ(scaling->setContentScaleFactor(1.5f), kResultTrue);
    EXPECT_EQ(view_size(*view), (PixelSize{1320, 750}));
    EXPECT_EQ(scaling->setContentScaleFactor(0.0f), kResultFalse);

    HostFrame frame;
    ParentWindow parent({1800, 1100});
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(parent_handle(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(parent.editor_size(), (PixelSize{1320, 750}));
    EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultTrue);
    ASSERT_FALSE(frame.resize_requests.empty()) << "an open view asks its frame for the new size";
    EXPECT_EQ(size_of(frame.resize_requests.back()), (PixelSize{1760, 1000}));
    EXPECT_EQ(parent.editor_size(), (PixelSize{1760, 1000}));
    view->removed();
    view->setFrame(nullptr);
}

TEST_F(Vst3View, ResizeCornerAsksTheFrame) {
    HostFrame frame;
    ParentWindow parent({1300, 800});
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(parent_handle(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_EQ(frame.handlers.size(), 1u);
    const auto dispatch = [&] {
        pollfd watched{frame.handlers[0].second, POLLIN, 0};
        if (poll(&watched, 1, 2000) > 0) frame.handlers[0].first->onFDIsSet(frame.handlers[0].second);
    };
    const int x = int(kDefaultSize.width) - 4, y = int(kDefaultSize.height) - 4;
    parent.press(x, y);
    dispatch();
    for (int step = 1; step <= 4; ++step) {
        parent.drag_to(x + 30 * step, y + 20 * step);
        dispatch();
    }
    parent.release(x + 120, y + 80);
    dispatch();
    ASSERT_FALSE(frame.resize_requests.empty());
    const PixelSize asked = size_of(frame.resize_requests.back());
    EXPECT_GT(asked.width, kDefaultSize.width);
    EXPECT_GT(asked.height, kDefaultSize.height);
    EXPECT_EQ(view_size(*view), asked);
    EXPECT_EQ(parent.editor_size(), asked);
    view->removed();
    view->setFrame(nullptr);
}

// Whether the host closes the view with removed() or lets it go while it is
// still attached, a knob drag under way ends for the host.
TEST_F(Vst3View, ClosingDuringAKnobDragEndsItsGesture) {
    struct Case {
        const char* how;
        void (*close)(Ref<IPlugView>& view);
    };
    for (const Case& c : {Case{"removed", [](Ref<IPlugView>& v) { v->removed(); }},
                          Case{"released while attached", [](Ref<IPlugView>& v) { v = Ref<IPlugView>(); }}}) {
        SCOPED_TRACE(c.how);
        RecordingHandler handler;
        ASSERT_EQ(plugin->controller->setComponentHandler(&handler), kResultOk);
        HostFrame frame;
        ParentWindow parent(kDefaultSize);
        Ref<IPlugView> view = create_view();
        ASSERT_TRUE(view);
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(parent_handle(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_EQ(frame.handlers.size(), 1u);
        const double before = plugin->normalized("thresh");
        drag_threshold_knob_without_release(parent, [&] { frame.fire_timers(); }, [&] {
            pollfd watched{frame.handlers[0].second, POLLIN, 0};
            if (poll(&watched, 1, 2000) > 0) frame.handlers[0].first->onFDIsSet(frame.handlers[0].second);
        });
        ASSERT_GE(handler.calls.size(), 2u) << "the drag began and moved the knob";
        EXPECT_EQ(handler.calls.back().kind, 'p') << "still open before the view closes";
        EXPECT_LT(plugin->normalized("thresh"), before) << "the knob follows the pointer down";

        if (view) view->setFrame(nullptr);
        c.close(view);
        const ParamID thresh = host_id_of("thresh");
        EXPECT_EQ(handler.calls.front(), (RecordingHandler::Call{'b', thresh, 0.0}));
        EXPECT_EQ(handler.calls.back(), (RecordingHandler::Call{'e', thresh, 0.0})) << "closing ended the gesture";
        EXPECT_EQ(std::ranges::count(handler.calls, 'e', &RecordingHandler::Call::kind), 1);
        view = Ref<IPlugView>();
        plugin->controller->setComponentHandler(nullptr);
    }
}

TEST_F(Vst3View, HostWithoutRunLoopAndTerminatingWithTheViewOpen) {
    HostFrame frame;
    frame.offers_run_loop = false;
    ParentWindow parent(kDefaultSize);
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(parent_handle(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(pixel_at(parent.editor_pixels(), kDefaultSize.width, 2, 2), kTopBarFill) << "drawn on attach";
    // The host lets go of the instance first; the view keeps it alive.
    plugin.reset();
    ViewRect rect{0, 0, 1000, 600};
    EXPECT_EQ(view->onSize(&rect), kResultTrue);
    EXPECT_EQ(parent.editor_size(), (PixelSize{1000, 600}));
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
}

// Keys reach a VST3 editor from its host; the host keeps those it does not use.
TEST_F(Vst3View, KeysTheEditorDoesNotUseStayTheHosts) {
    constexpr int16 kKeyF1 = 40;  // a key the editor has no use for
    HostFrame frame;
    ParentWindow parent(kDefaultSize);
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->onKeyDown(u'\t', KEY_TAB, 0), kResultFalse) << "no window yet";
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(parent_handle(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    frame.fire_timers();
    struct Case {
        const char* key;
        char16 character;
        int16 code;
        int16 modifiers;
        tresult down;
    };
    // Until the user moves the toolkit's focus with the arrows, Space, Enter
    // and Home are the host's (transport, shortcuts); then they drive the
    // focused control. Ctrl+Z and Ctrl+Y are the editor's while it has a step
    // to undo or redo, the zoom's keys while it has the focus. Keys the
    // editor never uses stay the host's throughout.
    for (const Case& c : {Case{"Space", u' ', KEY_SPACE, 0, kResultFalse}, Case{"q", u'q', 0, 0, kResultFalse},
                          Case{"Ctrl+S", u's', 0, kCommandKey, kResultFalse}, Case{"F1", 0, kKeyF1, 0, kResultFalse},
                          Case{"Enter", u'\r', KEY_RETURN, 0, kResultFalse}, Case{"Home", 0, KEY_HOME, 0, kResultFalse},
                          Case{"Ctrl+Z, nothing to undo", u'z', 0, kCommandKey, kResultFalse},
                          Case{"=", u'=', 0, 0, kResultFalse}, Case{"Ctrl+= (zoom)", u'=', 0, kCommandKey, kResultTrue},
                          Case{"Ctrl+- (zoom)", u'-', 0, kCommandKey, kResultTrue}, Case{"Down", 0, KEY_DOWN, 0, kResultTrue},
                          Case{"Home, focused", 0, KEY_HOME, 0, kResultTrue},
                          Case{"Space, focused (the A/B toggle)", u' ', KEY_SPACE, 0, kResultTrue},
                          Case{"Ctrl+Z, the switch to undo", u'z', 0, kCommandKey, kResultTrue},
                          Case{"Ctrl+Z, nothing left", u'z', 0, kCommandKey, kResultFalse},
                          Case{"Ctrl+Y, the switch to redo", u'y', 0, kCommandKey, kResultTrue},
                          Case{"q, focused", u'q', 0, 0, kResultFalse}, Case{"F1, focused", 0, kKeyF1, 0, kResultFalse},
                          Case{"Tab, focused", u'\t', KEY_TAB, 0, kResultTrue}}) {
        EXPECT_EQ(view->onKeyDown(c.character, c.code, c.modifiers), c.down) << c.key;
        EXPECT_EQ(view->onKeyUp(c.character, c.code, c.modifiers), c.down) << c.key << " released";
        frame.fire_timers();
    }
    view->removed();
    EXPECT_EQ(view->onKeyDown(u'\t', KEY_TAB, 0), kResultFalse) << "no window any more";
    view->setFrame(nullptr);
}

void expect_editor_drawn(const ParentWindow& parent, PixelSize size) {
    ASSERT_EQ(parent.editor_size(), size);
    EXPECT_EQ(pixel_at(parent.editor_pixels(), size.width, 2, 2), kTopBarFill);
}

// X errors on the editor's own connection must neither end the process (the
// default handler's exit) nor reach the host's handler, which stays installed.
TEST_F(Vst3View, AStaleParentWindowIdOpensNothing) {
    HostErrorHandler host_handler;
    HostFrame frame;
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    view->setFrame(&frame);
    void* stale = nullptr;
    {
        ParentWindow gone(kDefaultSize);
        stale = parent_handle(gone);
    }
    EXPECT_EQ(view->attached(stale, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_TRUE(host_handler.still_installed());
    EXPECT_EQ(host_handler.errors_seen(), 0);

    ParentWindow next(kDefaultSize);
    ASSERT_EQ(view->attached(parent_handle(next), kPlatformTypeX11EmbedWindowID), kResultOk);
    expect_editor_drawn(next, kDefaultSize);
    view->removed();
    view->setFrame(nullptr);
}

TEST_F(Vst3View, HostDestroyingItsWindowThenCallingTheView) {
    HostErrorHandler host_handler;
    struct Case {
        const char* name;
        void (*call)(IPlugView&, HostFrame&);
    };
    for (const Case& c : {Case{"onSize", [](IPlugView& v, HostFrame&) {
                                   ViewRect rect{0, 0, 1000, 600};
                                   v.onSize(&rect);
                               }},
                          Case{"setContentScaleFactor", [](IPlugView& v, HostFrame&) {
                                   void* found = nullptr;
                                   ASSERT_EQ(v.queryInterface(IPlugViewContentScaleSupport::iid.bytes, &found),
                                             kResultOk);
                                   auto* scaling = static_cast<IPlugViewContentScaleSupport*>(found);
                                   scaling->setContentScaleFactor(2.0f);
                                   scaling->release();
                               }},
                          Case{"timer", [](IPlugView&, HostFrame& f) { f.fire_timers(); }},
                          Case{"key", [](IPlugView& v, HostFrame&) { v.onKeyDown(u'\t', KEY_TAB, 0); }}}) {
        SCOPED_TRACE(c.name);
        HostFrame frame;
        Ref<IPlugView> view = create_view();
        ASSERT_TRUE(view);
        view->setFrame(&frame);
        auto parent = std::make_unique<ParentWindow>(kDefaultSize);
        ASSERT_EQ(view->attached(parent_handle(*parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        parent->destroy();
        c.call(*view, frame);
        frame.fire_timers();
        EXPECT_EQ(view->removed(), kResultOk);
        // Back at scale 1, so the editor fits the test's screen.
        view.query<IPlugViewContentScaleSupport>()->setContentScaleFactor(1.0f);
        ParentWindow next({1300, 800});
        ASSERT_EQ(view->attached(parent_handle(next), kPlatformTypeX11EmbedWindowID), kResultOk);
        expect_editor_drawn(next, view_size(*view));
        view->removed();
        view->setFrame(nullptr);
    }
    EXPECT_TRUE(host_handler.still_installed());
    EXPECT_EQ(host_handler.errors_seen(), 0);
}

TEST_F(Vst3View, ContentScaleFactorsAreBounded) {
    Ref<IPlugView> view = create_view();
    ASSERT_TRUE(view);
    const auto scaling = view.query<IPlugViewContentScaleSupport>();
    ASSERT_TRUE(scaling);
    struct Case {
        float factor;
        tresult result;
        PixelSize size;  // of the default 880 x 500 window
    };
    for (const Case& c : {Case{1e-6f, kResultTrue, {220, 125}}, Case{16.0f, kResultTrue, {7040, 4000}},
                          Case{1.5f, kResultTrue, {1320, 750}}, Case{-1.0f, kResultFalse, {1320, 750}},
                          Case{std::nanf(""), kResultFalse, {1320, 750}}}) {
        EXPECT_EQ(scaling->setContentScaleFactor(c.factor), c.result) << c.factor;
        EXPECT_EQ(view_size(*view), c.size) << c.factor;
    }
    ASSERT_EQ(scaling->setContentScaleFactor(1e-6f), kResultTrue);
    ParentWindow parent(kDefaultSize);
    ASSERT_EQ(view->attached(parent_handle(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(parent.editor_size(), (PixelSize{220, 125}));
    EXPECT_EQ(pixel_at(parent.editor_pixels(), 220, 1, 1), kTopBarFill);
    view->removed();
}

}  // namespace
}  // namespace editor_test
