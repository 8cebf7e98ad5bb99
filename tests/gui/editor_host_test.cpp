// The GUI adapter with real X11 windows and OpenGL: the editor's callbacks,
// input from the X server, size negotiation, screenshots and the lifecycle.

#include "gui/editor_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/fonts.h"
#include "imgui_harness.h"
#include "params/param.h"
#include "x_display.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

// Last: the X11 headers define macros with common names (None, Bool).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using fw::WindowSize;

constexpr WindowSize kDefaultSize{880, 500};
// Not the compressor's: the adapter must take the minimum from its editor.
constexpr WindowSize kTestMinimum{600, 400};
constexpr uint32_t kMax = fw::kMaxEditorExtent;
const ImVec2 kButtonPos{40, 60};
const ImVec2 kButtonSize{120, 40};
constexpr int kButtonCentreX = 100;
constexpr int kButtonCentreY = 80;
constexpr uint64_t kRepaintNs = 25'000'000;
const ImVec2 kFieldPos{40, 140};
constexpr int kFieldX = 80;
constexpr int kFieldY = 150;
// A small auto-sized area, like the compressor's control card, with a fill
// of its own.
const ImVec2 kCardPos{300, 200};
constexpr int kCardX = 310;
constexpr int kCardY = 210;
constexpr uint32_t kCardFill = 0x2080C0;

// A small editor: one button that toggles a parameter through the setter,
// and a record of what it saw.
class TestEditor : public fw::Editor {
public:
    fw::EditorWindowState state{kDefaultSize};
    fw::BoolParam toggle{"toggle", "Toggle", false};
    int builds = 0;
    int updates = 0;
    int clicks = 0;
    bool button_held = false;  // in the last frame
    int double_clicks = 0;
    float wheel = 0.0f;
    bool saw_shift = false;
    bool saw_ctrl = false;
    bool context_was_current = true;
    ImVec2 display;  // of the last frame
    std::string typed;
    std::optional<WindowSize> request;  // asked for in the next frame
    // What the frame shows beyond the button: the frame count (a picture
    // that changes every frame) or a fixed label; a text field; the card.
    bool show_frame_count = true;
    std::string label = "still";
    bool with_text_field = false;
    bool with_card = false;
    std::array<char, 32> field_text{};

    fw::EditorWindowState& window_state() override { return state; }
    WindowSize minimum_size() const override { return kTestMinimum; }

    void build(ImGuiContext& context) override {
        ++builds;
        context_was_current &= ImGui::GetCurrentContext() == &context;
        ImGui::StyleColorsDark();
    }

    void update(fw::EditorFrame& frame) override {
        ++updates;
        context_was_current &= ImGui::GetCurrentContext() == &frame.context;
        frame.repaint_after_ns = kRepaintNs;
        ImGuiIO& io = ImGui::GetIO();
        display = io.DisplaySize;
        wheel += io.MouseWheel;
        saw_shift |= io.KeyShift;
        saw_ctrl |= io.KeyCtrl;
        for (ImWchar c : io.InputQueueCharacters) typed += char(c);

        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::SetCursorPos(kButtonPos);
        if (ImGui::Button("Toggle", kButtonSize)) {
            ++clicks;
            frame.setter.set_once(toggle, toggle.on() ? 0.0f : 1.0f);
        }
        button_held = ImGui::IsItemActive();
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ++double_clicks;
        ImGui::PushFont(fw::gui::font(fw::gui::FontFace::Mono, 12.0f));
        if (show_frame_count) {
            ImGui::Text("frames %d", updates);
        } else {
            ImGui::TextUnformatted(label.c_str());
        }
        ImGui::PopFont();
        if (with_text_field) {
            ImGui::SetCursorPos(kFieldPos);
            ImGui::SetNextItemWidth(120);
            ImGui::InputText("##field", field_text.data(), field_text.size());
        }
        ImGui::End();
        if (with_card) draw_card();
        if (request) {
            state.requested_size = request;
            request.reset();
        }
    }

    static void draw_card() {
        const ImU32 fill = IM_COL32(kCardFill >> 16, (kCardFill >> 8) & 0xFF, kCardFill & 0xFF, 255);
        ImGui::SetNextWindowPos(kCardPos);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
        ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::Dummy({100, 60});
        ImGui::End();
        ImGui::PopStyleColor();
    }
};

// One pixel of a window as the X server holds it, 0xRRGGBB (24-bit true colour).
uint32_t window_pixel(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// Sends synthetic X events to a window from a connection of its own, as
// another client (or the X server itself) would.
class EventSender {
public:
    EventSender() : display_(XOpenDisplay(nullptr)) {}
    ~EventSender() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    void button(Window w, unsigned button, bool down, int x, int y, unsigned state = 0) {
        XEvent e{};
        e.xbutton.type = down ? ButtonPress : ButtonRelease;
        e.xbutton.button = button;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.state = state;
        e.xbutton.same_screen = True;
        send(w, e, down ? ButtonPressMask : ButtonReleaseMask);
    }
    Display* display() const { return display_; }

    void click(Window w, int x, int y) {
        button(w, Button1, true, x, y);
        button(w, Button1, false, x, y, Button1Mask);
    }
    void motion(Window w, int x, int y) {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.same_screen = True;
        send(w, e, PointerMotionMask);
    }
    void focus_out(Window w) {
        XEvent e{};
        e.xfocus.type = FocusOut;
        e.xfocus.mode = NotifyNormal;
        e.xfocus.detail = NotifyNonlinear;
        send(w, e, FocusChangeMask);
    }
    // The pointer leaves as a grab starts or ends with the left button down.
    void grab_leave(Window w, int mode) {
        XEvent e{};
        e.xcrossing.type = LeaveNotify;
        e.xcrossing.mode = mode;
        e.xcrossing.detail = NotifyAncestor;
        e.xcrossing.state = Button1Mask;
        e.xcrossing.same_screen = True;
        send(w, e, LeaveWindowMask);
    }
    void expose(Window w) {
        XEvent e{};
        e.xexpose.type = Expose;
        e.xexpose.width = 10;
        e.xexpose.height = 10;
        send(w, e, ExposureMask);
    }
    void key(Window w, KeySym sym, bool down, unsigned state = 0) {
        XEvent e{};
        e.xkey.type = down ? KeyPress : KeyRelease;
        e.xkey.keycode = XKeysymToKeycode(display_, sym);
        e.xkey.state = state;
        e.xkey.same_screen = True;
        send(w, e, down ? KeyPressMask : KeyReleaseMask);
    }

private:
    void send(Window w, XEvent& e, long mask) {
        e.xany.display = display_;
        e.xany.window = w;
        XSendEvent(display_, w, False, mask, &e);
        XSync(display_, False);
    }

    Display* display_;
};

// Lets the adapter take in what the X server delivers: a bounded number of
// timer ticks until `done` holds.
bool pump_until(fw::gui::EditorHost& host, const std::function<bool()>& done) {
    constexpr int kMaxTicks = 400;
    constexpr useconds_t kTickMicros = 2000;
    for (int tick = 0; tick < kMaxTicks && !done(); ++tick) {
        host.on_timer();
        usleep(kTickMicros);
    }
    return done();
}

class EditorHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why_not;
        if (!gui_test::ensure_display(why_not)) GTEST_SKIP() << why_not;
    }

    TestEditor editor;
    test_support::RecordingSetter setter;
    fw::gui::EditorHost host{editor, setter, "gui test"};
};

TEST_F(EditorHostTest, OpensAtTheStoredSizeAndBuildsEachOpening) {
    editor.state.set_size({1000, 620});
    ASSERT_TRUE(host.create(0));
    EXPECT_TRUE(host.is_open());
    EXPECT_TRUE(editor.state.open);
    EXPECT_EQ(host.get_size(), (WindowSize{1000, 620}));
    EXPECT_EQ(editor.builds, 1);
    EXPECT_GE(editor.updates, 1);  // the first frame is drawn at once
    EXPECT_GE(host.fd(), 0);
    EXPECT_NE(host.native_window(), 0u);
    EXPECT_FALSE(host.create(0)) << "one window per adapter";

    host.destroy();
    EXPECT_FALSE(host.is_open());
    EXPECT_FALSE(editor.state.open);
    EXPECT_EQ(host.fd(), -1);
    EXPECT_FALSE(host.draw_frame());
    host.on_timer();  // harmless while closed
    ASSERT_TRUE(host.create(0));
    EXPECT_EQ(editor.builds, 2);
    EXPECT_TRUE(editor.context_was_current);
}

// The host's side of embedding: its own window on its own connection.
class HostWindow {
public:
    explicit HostWindow(Display* d) : display_(d) {
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow(d, window_);
        XSync(d, False);
    }
    ~HostWindow() { destroy(); }
    Window id() const { return window_; }
    void destroy() {
        if (window_ != 0) XDestroyWindow(display_, window_);
        XSync(display_, False);
        window_ = 0;
    }

private:
    Display* display_;
    Window window_ = 0;
};

Window parent_of(Display* d, Window w) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    return parent;
}

TEST_F(EditorHostTest, EmbedsInTheHostsWindowAndSurvivesItsDestruction) {
    EventSender x;
    HostWindow parent(x.display());
    ASSERT_TRUE(host.create(parent.id()));
    EXPECT_EQ(parent_of(x.display(), Window(host.native_window())), parent.id());
    x.click(host.native_window(), kButtonCentreX, kButtonCentreY);
    ASSERT_TRUE(pump_until(host, [&] { return editor.clicks == 1; }));

    // The host closes its window before the editor: ours went with it, and
    // closing the editor must not touch it again.
    parent.destroy();
    host.destroy();
    EXPECT_FALSE(editor.state.open);
    ASSERT_TRUE(host.create(0)) << "the adapter opens again afterwards";
}

TEST_F(EditorHostTest, RestoredSizeBelowTheMinimumOpensAtTheMinimum) {
    editor.state.set_size({300, 200});
    ASSERT_TRUE(host.create(0));
    EXPECT_EQ(host.get_size(), kTestMinimum);
    EXPECT_EQ(editor.state.size(), kTestMinimum);
}

TEST_F(EditorHostTest, ClicksFromTheServerReachTheEditorAndTheSetter) {
    ASSERT_TRUE(host.create(0));
    EventSender x;
    const Window w = host.native_window();
    x.motion(w, kButtonCentreX, kButtonCentreY);
    // Press and release arrive together; the adapter gives each its frame.
    x.click(w, kButtonCentreX, kButtonCentreY);
    ASSERT_TRUE(pump_until(host, [&] { return editor.clicks == 1; }));
    EXPECT_EQ(setter.complete_gestures(), std::vector<std::string>{"toggle"});
    EXPECT_TRUE(editor.toggle.on());

    // A click elsewhere is not the button's.
    x.click(w, 600, 400);
    x.click(w, kButtonCentreX, kButtonCentreY);
    ASSERT_TRUE(pump_until(host, [&] { return editor.clicks == 2; }));
    EXPECT_FALSE(editor.toggle.on());
    EXPECT_TRUE(editor.context_was_current);
}

// A grab taking the pointer mid-press sends the release elsewhere: the press
// ends there, and is no click.
TEST_F(EditorHostTest, LosingThePointerMidPressLetsGoOfTheButton) {
    ASSERT_TRUE(host.create(0));
    EventSender x;
    const Window w = host.native_window();
    for (const int mode : {NotifyGrab, NotifyUngrab}) {
        x.button(w, Button1, true, kButtonCentreX, kButtonCentreY);
        ASSERT_TRUE(pump_until(host, [&] { return editor.button_held; })) << mode;
        x.grab_leave(w, mode);
        ASSERT_TRUE(pump_until(host, [&] { return !editor.button_held; })) << mode;
        EXPECT_EQ(editor.clicks, 0) << mode;
    }
    // A press and its loss in one batch: the press still gets its frame.
    x.button(w, Button1, true, kButtonCentreX, kButtonCentreY);
    x.grab_leave(w, NotifyGrab);
    const uint64_t before = host.frames_drawn();
    ASSERT_TRUE(pump_until(host, [&] { return host.frames_drawn() >= before + 2 && !editor.button_held; }));
    EXPECT_EQ(editor.clicks, 0);

    x.click(w, kButtonCentreX, kButtonCentreY);
    ASSERT_TRUE(pump_until(host, [&] { return editor.clicks == 1; })) << "the next click works";
}

// Losing only the keyboard focus keeps the pointer: the drag goes on until
// its release, which still arrives.
TEST_F(EditorHostTest, LosingTheFocusMidPressKeepsTheDrag) {
    ASSERT_TRUE(host.create(0));
    EventSender x;
    const Window w = host.native_window();
    x.button(w, Button1, true, kButtonCentreX, kButtonCentreY);
    ASSERT_TRUE(pump_until(host, [&] { return editor.button_held; }));
    x.focus_out(w);
    x.motion(w, kButtonCentreX + 5, kButtonCentreY);
    const uint64_t before = host.frames_drawn();
    ASSERT_TRUE(pump_until(host, [&] { return host.frames_drawn() > before; }));
    EXPECT_TRUE(editor.button_held);
    x.button(w, Button1, false, kButtonCentreX + 5, kButtonCentreY, Button1Mask);
    ASSERT_TRUE(pump_until(host, [&] { return editor.clicks == 1; }));
}

TEST_F(EditorHostTest, TwoQuickClicksAreADoubleClick) {
    ASSERT_TRUE(host.create(0));
    EventSender x;
    const Window w = host.native_window();
    x.click(w, kButtonCentreX, kButtonCentreY);
    x.click(w, kButtonCentreX, kButtonCentreY);
    ASSERT_TRUE(pump_until(host, [&] { return editor.clicks == 2; }));
    EXPECT_EQ(editor.double_clicks, 1);
}

TEST_F(EditorHostTest, WheelNotchesAndModifiers) {
    ASSERT_TRUE(host.create(0));
    EventSender x;
    const Window w = host.native_window();
    for (int notch = 0; notch < 3; ++notch) {
        x.button(w, Button4, true, 10, 10, ShiftMask);
        x.button(w, Button4, false, 10, 10, ShiftMask);
    }
    ASSERT_TRUE(pump_until(host, [&] { return editor.wheel == 3.0f; }));
    EXPECT_TRUE(editor.saw_shift);
    EXPECT_FALSE(editor.saw_ctrl);

    x.button(w, Button5, true, 10, 10, ControlMask);
    ASSERT_TRUE(pump_until(host, [&] { return editor.wheel == 2.0f; }));
    EXPECT_TRUE(editor.saw_ctrl);
}

TEST_F(EditorHostTest, TypedCharactersReachTheToolkit) {
    ASSERT_TRUE(host.create(0));
    EventSender x;
    const Window w = host.native_window();
    x.key(w, XK_a, true);
    x.key(w, XK_a, false);
    x.key(w, XK_7, true);
    x.key(w, XK_7, false);
    ASSERT_TRUE(pump_until(host, [&] { return editor.typed.size() >= 2; }));
    EXPECT_EQ(editor.typed, "a7");
}

TEST_F(EditorHostTest, EditorResizeRequestsKeepTheMinimumAndAskTheHost) {
    std::vector<WindowSize> asked;
    bool host_agrees = false;
    host.request_host_resize = [&](WindowSize pixels) {
        asked.push_back(pixels);
        return host_agrees;
    };
    ASSERT_TRUE(host.create(0));

    editor.request = WindowSize{500, 300};  // dragged towards the top left
    host.draw_frame();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], kTestMinimum);
    EXPECT_EQ(editor.state.size(), kDefaultSize) << "the host refused";
    EXPECT_FALSE(editor.state.requested_size.has_value());

    host_agrees = true;
    editor.request = WindowSize{1024, 300};
    host.draw_frame();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], (WindowSize{1024, 400}));
    EXPECT_EQ(editor.state.size(), (WindowSize{1024, 400}));
    EXPECT_EQ(host.get_size(), (WindowSize{1024, 400}));

    // The next frame fills the new size.
    host.draw_frame();
    EXPECT_EQ(editor.display.x, 1024.0f);
    EXPECT_EQ(editor.display.y, 400.0f);
}

TEST_F(EditorHostTest, HostSizesBelowTheMinimumAreRefused) {
    ASSERT_TRUE(host.create(0));
    EXPECT_FALSE(host.set_size({599, 600}));
    EXPECT_EQ(host.get_size(), kDefaultSize);
    EXPECT_EQ(host.adjust_size({100, 900}), (WindowSize{600, 900}));
    EXPECT_TRUE(host.set_size({1200, 700}));
    EXPECT_EQ(host.get_size(), (WindowSize{1200, 700}));
    EXPECT_EQ(editor.state.size(), (WindowSize{1200, 700}));
    // Saved with the plug-in state, used at the next opening.
    host.destroy();
    ASSERT_TRUE(host.create(0));
    EXPECT_EQ(host.get_size(), (WindowSize{1200, 700}));
}

// No host or stored size makes a window beyond the largest one, at any scale.
TEST_F(EditorHostTest, SizesStayWithinTheLargestWindow) {
    EXPECT_EQ(host.adjust_size({UINT32_MAX, 700}), (WindowSize{kMax, 700}));
    EXPECT_FALSE(host.set_size({kMax + 1, 700}));
    EXPECT_EQ(editor.state.size(), kDefaultSize);
    EXPECT_TRUE(host.set_size({kMax, 700}));
    EXPECT_EQ(editor.state.size(), (WindowSize{kMax, 700}));

    ASSERT_TRUE(host.set_scale(4.0));
    EXPECT_EQ(host.adjust_size({UINT32_MAX, UINT32_MAX}), (WindowSize{kMax, kMax}));
    EXPECT_EQ(host.get_size(), (WindowSize{kMax, 2800})) << "a stored size too wide for the scale saturates";
    EXPECT_TRUE(host.set_size({kMax, kMax}));
    EXPECT_EQ(editor.state.size(), (WindowSize{kMax / 4, kMax / 4}));
}

TEST_F(EditorHostTest, ScaleFactorScalesPixelsNotPoints) {
    ASSERT_TRUE(host.set_scale(2.0));
    EXPECT_FALSE(host.set_scale(0.0));
    EXPECT_FALSE(host.set_scale(-1.0));
    EXPECT_EQ(host.get_size(), (WindowSize{1760, 1000}));
    EXPECT_EQ(host.adjust_size({100, 100}), (WindowSize{1200, 800}));
    ASSERT_TRUE(host.create(0));
    EXPECT_EQ(host.get_size(), (WindowSize{1760, 1000}));
    EXPECT_TRUE(host.set_size({2000, 1200}));
    EXPECT_EQ(editor.state.size(), (WindowSize{1000, 600}));

    // Clicks arrive in pixels and reach the editor in points.
    EventSender x;
    x.click(host.native_window(), 2 * kButtonCentreX, 2 * kButtonCentreY);
    ASSERT_TRUE(pump_until(host, [&] { return editor.clicks == 1; }));

    // Changing the scale of an open window re-rasterises its fonts and resizes it.
    ASSERT_TRUE(host.set_scale(1.0));
    EXPECT_EQ(host.get_size(), (WindowSize{1000, 600}));
    EXPECT_TRUE(host.draw_frame());
}

struct Png {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

Png read_png(const std::string& path) {
    Png png;
    int channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &png.width, &png.height, &channels, 4);
    if (data != nullptr) {
        png.rgba.assign(data, data + size_t(png.width) * size_t(png.height) * 4);
        stbi_image_free(data);
    }
    return png;
}

TEST_F(EditorHostTest, ScreenshotIsThePngOfTheWindow) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("gui_test_" + std::to_string(getpid()) + ".png")).string();
    EXPECT_FALSE(host.save_png(path)) << "closed";
    editor.state.set_size({900, 520});
    ASSERT_TRUE(host.create(0));
    ASSERT_TRUE(host.save_png(path));
    const Png png = read_png(path);
    std::filesystem::remove(path);
    ASSERT_EQ(png.width, 900);
    ASSERT_EQ(png.height, 520);

    // The window's background fills the corners; the button is drawn where
    // it was placed, with the dark theme's button colour, top row first.
    const auto pixel = [&](int x, int y) {
        const uint8_t* p = &png.rgba[(size_t(y) * size_t(png.width) + size_t(x)) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    const std::array<int, 4> background = pixel(890, 510);
    const std::array<int, 4> button = pixel(kButtonCentreX - 50, kButtonCentreY + 15);
    EXPECT_EQ(background[3], 255);
    EXPECT_NE(background, button);
    EXPECT_GT(button[2], button[0]) << "the dark theme's buttons are blue";
    EXPECT_EQ(pixel(kButtonCentreX - 50, 510), background) << "nothing drawn below the button";
    size_t differing = 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) differing += pixel(x, y) != background ? 1 : 0;
    }
    EXPECT_GT(differing, size_t(kButtonSize.x * kButtonSize.y / 2));
}

// The editor's zoom scales its points on top of the host's scale, and its
// minimum size with them; a zoom chosen while open takes effect at the next
// frame, growing a window below the zoomed minimum.
TEST_F(EditorHostTest, ZoomScalesPointsAndTheMinimum) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("gui_zoom_" + std::to_string(getpid()) + ".png")).string();
    editor.state.set_zoom_percent(150);
    EXPECT_EQ(host.adjust_size({100, 100}), (WindowSize{900, 600}));
    ASSERT_TRUE(host.create(0));
    EXPECT_EQ(host.get_size(), (WindowSize{900, 600})) << "the stored 880 x 500 is below the zoomed minimum";
    ASSERT_TRUE(host.save_png(path));
    EXPECT_NEAR(editor.display.x, 600.0f, 0.01f);
    EXPECT_NEAR(editor.display.y, 400.0f, 0.01f);
    Png png = read_png(path);
    ASSERT_EQ(png.width, 900);
    const auto blue_at = [&](int x, int y) {
        const uint8_t* p = &png.rgba[(size_t(y) * size_t(png.width) + size_t(x)) * 4];
        return p[2] > p[0];
    };
    EXPECT_TRUE(blue_at(int(1.5 * (kButtonCentreX - 50)), int(1.5 * (kButtonCentreY + 15)))) << "the button, zoomed";

    editor.state.set_zoom_percent(200);
    ASSERT_TRUE(host.draw_frame());
    EXPECT_EQ(host.get_size(), (WindowSize{1200, 800}));
    ASSERT_TRUE(host.save_png(path));
    png = read_png(path);
    std::filesystem::remove(path);
    ASSERT_EQ(png.width, 1200);
    EXPECT_TRUE(blue_at(2 * (kButtonCentreX - 50), 2 * (kButtonCentreY + 15)));
    EXPECT_FALSE(host.set_size({1000, 700}));
}

TEST_F(EditorHostTest, InstancesOpenCloseAndReopenWithoutSharingState) {
    constexpr int kInstances = 3;
    constexpr int kCycles = 4;
    struct Instance {
        TestEditor editor;
        test_support::RecordingSetter setter;
        std::unique_ptr<fw::gui::EditorHost> host;
    };
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < kInstances; ++i) {
        auto instance = std::make_unique<Instance>();
        instance->host = std::make_unique<fw::gui::EditorHost>(instance->editor, instance->setter);
        instance->editor.state.set_size({880u + uint32_t(i), 500});
        instances.push_back(std::move(instance));
    }
    // Whatever context the host had current stays current.
    test_support::ImGuiHarness host_context;
    ImGuiContext* const hosts_own = &host_context.context();

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        for (int i = 0; i < kInstances; ++i) {
            Instance& in = *instances[size_t(i)];
            ASSERT_TRUE(in.host->create(0)) << "instance " << i << " cycle " << cycle;
            EXPECT_EQ(in.host->get_size(), (WindowSize{880u + uint32_t(cycle * 10 + i), 500}));
            EXPECT_EQ(ImGui::GetCurrentContext(), hosts_own);
        }
        // Interleaved frames: each instance draws in its own context.
        for (int frame = 0; frame < 3; ++frame) {
            for (auto& in : instances) EXPECT_TRUE(in->host->draw_frame());
        }
        EventSender x;
        Instance& clicked = *instances[size_t(cycle % kInstances)];
        x.click(clicked.host->native_window(), kButtonCentreX, kButtonCentreY);
        ASSERT_TRUE(pump_until(*clicked.host, [&] { return clicked.editor.clicks == cycle / kInstances + 1; }));
        for (int i = 0; i < kInstances; ++i) {
            Instance& in = *instances[size_t(i)];
            // A size chosen in this opening is the size of the next one.
            EXPECT_TRUE(in.host->set_size({880u + uint32_t((cycle + 1) * 10 + i), 500}));
            in.host->destroy();
            EXPECT_EQ(ImGui::GetCurrentContext(), hosts_own);
        }
    }
    for (int i = 0; i < kInstances; ++i) {
        const TestEditor& e = instances[size_t(i)]->editor;
        EXPECT_EQ(e.builds, kCycles);
        EXPECT_TRUE(e.context_was_current);
        EXPECT_FALSE(e.state.open);
    }
    // One instance destroyed with its window open closes it.
    ASSERT_TRUE(instances[0]->host->create(0));
    instances[0]->host.reset();
    EXPECT_FALSE(instances[0]->editor.state.open);
}

}  // namespace

namespace {

void wait_past_frame_period() { usleep(30'000); }

// A still picture is built on every tick but rendered only once; a change
// and an exposure are shown.
TEST_F(EditorHostTest, AStillPictureIsNotRenderedAgain) {
    editor.show_frame_count = false;
    ASSERT_TRUE(host.create(0));
    // The exposure from mapping the window is drawn once.
    wait_past_frame_period();
    host.on_timer();
    const uint64_t presented = host.frames_presented();
    const uint64_t built = host.frames_drawn();
    constexpr int kTicks = 5;
    for (int tick = 0; tick < kTicks; ++tick) {
        wait_past_frame_period();
        host.on_timer();
    }
    EXPECT_GE(host.frames_drawn(), built + kTicks) << "every due tick builds its frame";
    EXPECT_EQ(host.frames_presented(), presented);

    // Shown at the renderer's pace: soon, on a slow (software, sanitized) one.
    editor.label = "moved";
    constexpr int kMaxTicks = 100;
    for (int tick = 0; tick < kMaxTicks && host.frames_presented() == presented; ++tick) {
        wait_past_frame_period();
        host.on_timer();
    }
    EXPECT_EQ(host.frames_presented(), presented + 1);
    for (int tick = 0; tick < kTicks; ++tick) {
        wait_past_frame_period();
        host.on_timer();
    }
    EXPECT_EQ(host.frames_presented(), presented + 1) << "and then still again";

    EventSender x;
    x.expose(host.native_window());
    ASSERT_TRUE(pump_until(host, [&] { return host.frames_presented() == presented + 2; }));
    ASSERT_TRUE(host.set_size({900, 520}));
    EXPECT_TRUE(host.draw_frame());
    EXPECT_EQ(host.frames_presented(), presented + 3) << "a new size is drawn";

    // Hidden, nothing is rendered; shown again, the frame is.
    host.hide();
    editor.label = "hidden";
    EXPECT_TRUE(host.draw_frame());
    EXPECT_EQ(host.frames_presented(), presented + 3);
    host.show();
    EXPECT_TRUE(host.draw_frame());
    EXPECT_EQ(host.frames_presented(), presented + 4);
}

// The toolkit hides an auto-sized area in its first frame while measuring
// it; the window shows nothing before the frame after that.
TEST_F(EditorHostTest, TheFirstFrameShownIsComplete) {
    editor.with_card = true;
    ASSERT_TRUE(host.create(0));
    EventSender x;
    EXPECT_EQ(window_pixel(x.display(), host.native_window(), kCardX, kCardY), kCardFill);
    EXPECT_GT(host.open_duration().count(), 0);
}

// The keyboard is the host's: a click leaves the focus where it was; a text
// field takes it while open and gives it back when it closes.
TEST_F(EditorHostTest, OnlyATextFieldTakesTheKeyboardFocusAndGivesItBack) {
    editor.with_text_field = true;
    EventSender x;
    HostWindow host_window(x.display());
    XSetInputFocus(x.display(), host_window.id(), RevertToPointerRoot, CurrentTime);
    XSync(x.display(), False);
    const auto focused = [&] {
        Window w = 0;
        int revert_to = 0;
        XGetInputFocus(x.display(), &w, &revert_to);
        return w;
    };
    ASSERT_TRUE(host.create(0));
    const Window w = host.native_window();
    x.click(w, kButtonCentreX, kButtonCentreY);
    ASSERT_TRUE(pump_until(host, [&] { return editor.clicks == 1; }));
    EXPECT_EQ(focused(), host_window.id()) << "a click takes no focus";

    x.click(w, kFieldX, kFieldY);
    ASSERT_TRUE(pump_until(host, [&] { return focused() == w; })) << "typing takes it";
    x.key(w, XK_4, true);
    x.key(w, XK_4, false);
    x.key(w, XK_Escape, true);
    x.key(w, XK_Escape, false);
    ASSERT_TRUE(pump_until(host, [&] { return focused() == host_window.id(); })) << "and gives it back";
    EXPECT_EQ(editor.typed, "4");
}

}  // namespace
