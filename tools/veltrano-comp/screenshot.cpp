#include "screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <thread>
#include <vector>

#include "demo_signal.h"
#include "output_file.h"
#include "render.h"
#include "tool_error.h"

namespace veltrano::tool {
namespace {

constexpr double kSampleRate = kDemoSampleRate;
constexpr uint32_t kBlockFrames = 512;
constexpr uint32_t kChannels = 2;
// About 40 frames a second, as a host's 25 ms timer gives; four blocks
// between frames play the demo at a little under real time, and 90 frames
// (360 process calls) fill the 240-point history with a few seconds of it.
constexpr auto kFramePeriod = std::chrono::milliseconds(25);
constexpr int kBlocksPerFrame = 4;
constexpr int kFrames = 90;
// After those, frames go on until the last block shows this much reduction
// (the output's peak this far below the input's), so the picture catches the
// compressor at work rather than between two hits; at most this many more.
constexpr float kShownReductionDb = 3.0f;
constexpr int kMaxExtraFrames = 200;
constexpr int kMinimumDepth = 24;
constexpr const char* kXvfbHint = "xvfb-run -a -s '-screen 0 1920x1080x24' veltrano-comp screenshot ...";

// ---- the tool's X11 side: its connection and the window it embeds the editor into

class HostWindow {
public:
    HostWindow() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            throw ToolError(std::string("no X display (DISPLAY is unset or unreachable); run it as: ") + kXvfbHint);
    }
    ~HostWindow() {
        if (window_ != 0) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // The window is read back from the screen, so all of it must be on it.
    void check_fits(uint32_t width, uint32_t height) const {
        const int screen = DefaultScreen(display_);
        const auto screen_w = uint32_t(DisplayWidth(display_, screen));
        const auto screen_h = uint32_t(DisplayHeight(display_, screen));
        if (width > screen_w || height > screen_h || DefaultDepth(display_, screen) < kMinimumDepth)
            throw ToolError("the X screen (" + std::to_string(screen_w) + "x" + std::to_string(screen_h) + ", depth " +
                            std::to_string(DefaultDepth(display_, screen)) + ") cannot show a " +
                            std::to_string(width) + "x" + std::to_string(height) +
                            " editor in 24-bit colour; run it as: " + kXvfbHint);
    }

    void open(uint32_t width, uint32_t height) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0, 0);
        XStoreName(display_, window_, "veltrano-comp screenshot");
        XMapRaised(display_, window_);
        XSync(display_, False);
    }

    void resize(uint32_t width, uint32_t height) {
        XResizeWindow(display_, window_, width, height);
        XSync(display_, False);
    }

    unsigned long id() const { return window_; }

    // The editor's window (our window's child) as RGB rows, top first.
    std::vector<uint8_t> editor_rgb(uint32_t& width, uint32_t& height) const {
        XSync(display_, False);
        const Window editor = only_child();
        if (editor == 0) throw ToolError("the editor opened no window inside the host's window");
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, editor, &attributes);
        width = uint32_t(attributes.width);
        height = uint32_t(attributes.height);
        XImage* image = XGetImage(display_, editor, 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) throw ToolError("could not read the editor's window back from the X server");
        std::vector<uint8_t> rgb;
        rgb.reserve(size_t(width) * height * 3);
        const Visual& visual = *attributes.visual;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(image, int(x), int(y));
                for (const unsigned long mask : {visual.red_mask, visual.green_mask, visual.blue_mask})
                    rgb.push_back(channel(pixel, mask));
            }
        XDestroyImage(image);
        return rgb;
    }

private:
    Window only_child() const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, window_, &root, &parent, &children, &count)) return 0;
        const Window child = count > 0 ? children[count - 1] : 0;
        if (children != nullptr) XFree(children);
        return child;
    }

    static uint8_t channel(unsigned long pixel, unsigned long mask) {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        return uint8_t(((pixel & mask) >> shift) * 255u / (mask >> shift));
    }

    Display* display_ = nullptr;
    Window window_ = 0;
};

// ---- what the tool offers the plug-in as its GUI host

struct GuiHostState {
    HostWindow* window = nullptr;
    std::vector<clap_id> timers;
    clap_id next_timer = 1;
};

GuiHostState& state_of(const clap_host_t* host) { return *static_cast<GuiHostState*>(ClapPlugin::host_context(host)); }

// The editor asks for another size: the tool's window follows, as a host's would.
bool host_request_resize(const clap_host_t* host, uint32_t width, uint32_t height) {
    state_of(host).window->resize(width, height);
    return true;
}

const clap_host_gui_t kHostGui{
    .resize_hints_changed = [](const clap_host_t*) {},
    .request_resize = host_request_resize,
    .request_show = [](const clap_host_t*) { return false; },
    .request_hide = [](const clap_host_t*) { return false; },
    .closed = [](const clap_host_t*, bool) {},
};

// The tool is its own event loop: it fires every registered timer each frame.
const clap_host_timer_support_t kHostTimers{
    .register_timer = [](const clap_host_t* host, uint32_t, clap_id* id) {
        GuiHostState& state = state_of(host);
        *id = state.next_timer++;
        state.timers.push_back(*id);
        return true;
    },
    .unregister_timer = [](const clap_host_t* host, clap_id id) { return std::erase(state_of(host).timers, id) > 0; },
};

const void* find_gui_host_extension(const char* id) {
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kHostGui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kHostTimers;
    return nullptr;
}

// ---- the editor, open between construction and destruction

class OpenEditor {
public:
    OpenEditor(const ClapPlugin& plugin, HostWindow& window, uint32_t width, uint32_t height, double scale)
        : plugin_(plugin) {
        gui_ = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        timers_ = plugin.extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
        if (gui_ == nullptr || timers_ == nullptr) throw ToolError("the plug-in offers no editor (clap.gui, clap.timer-support)");
        if (!gui_->is_api_supported(p(), CLAP_WINDOW_API_X11, false) || !gui_->create(p(), CLAP_WINDOW_API_X11, false))
            throw ToolError("the plug-in's editor does not embed into an X11 window");
        if (scale != 1.0 && !gui_->set_scale(p(), scale)) {
            gui_->destroy(p());
            throw ToolError("the editor refuses the scale " + std::to_string(scale));
        }
        uint32_t w = width, h = height;
        gui_->adjust_size(p(), &w, &h);
        if (w != width || h != height || !gui_->set_size(p(), w, h)) {
            gui_->destroy(p());
            throw ToolError("the editor refuses " + std::to_string(width) + "x" + std::to_string(height) +
                            " (it can be " + std::to_string(w) + "x" + std::to_string(h) + ")");
        }
        window.open(w, h);
        clap_window_t parent{};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window.id();
        if (!gui_->set_parent(p(), &parent) || !gui_->show(p())) {
            gui_->destroy(p());
            throw ToolError("the editor did not open in the tool's window (is OpenGL available on this display?)");
        }
    }
    ~OpenEditor() { gui_->destroy(p()); }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    void tick(const std::vector<clap_id>& timers) const {
        for (const clap_id id : timers) timers_->on_timer(p(), id);
    }

private:
    const clap_plugin_t* p() const { return plugin_.clap(); }

    const ClapPlugin& plugin_;
    const clap_plugin_gui_t* gui_ = nullptr;
    const clap_plugin_timer_support_t* timers_ = nullptr;
};

// Plays the demo signal block by block, from the start again when it ends.
class DemoPlayer {
public:
    DemoPlayer() : signal_(make_demo_signal(kDemoSampleRate, kDemoSeconds)), out_(kChannels, std::vector<float>(kBlockFrames)) {}

    void play_block(ClapPlugin& plugin) {
        if (position_ + kBlockFrames > signal_.frames()) position_ = 0;
        std::array<const float*, kChannels> in{};
        std::array<float*, kChannels> out{};
        for (uint32_t c = 0; c < kChannels; ++c) {
            in[c] = signal_.channels[c].data() + position_;
            out[c] = out_[c].data();
        }
        if (plugin.process({in.data(), out.data(), kChannels, nullptr, 0, kBlockFrames}) == CLAP_PROCESS_ERROR)
            throw ToolError("the plug-in reported a processing error");
        last_reduction_db_ = peak_db(in) - peak_db(out);
        position_ += kBlockFrames;
        played_ += kBlockFrames;
    }

    double seconds_played() const { return double(played_) / kSampleRate; }
    // How far the last block's output peak lay below its input peak.
    float last_reduction_db() const { return last_reduction_db_; }

private:
    template <typename Samples>
    static float peak_db(const std::array<Samples, kChannels>& channels) {
        constexpr float kSilenceDb = -120.0f;
        float peak = 0.0f;
        for (const Samples samples : channels)
            for (uint32_t i = 0; i < kBlockFrames; ++i) peak = std::max(peak, std::abs(samples[i]));
        return peak > 0.0f ? 20.0f * std::log10(peak) : kSilenceDb;
    }

    AudioFile signal_;
    std::vector<std::vector<float>> out_;
    size_t position_ = 0;
    uint64_t played_ = 0;
    float last_reduction_db_ = 0.0f;
};

}  // namespace

ScreenshotResult take_screenshot(const ClapLibrary& library, const ScreenshotOptions& options) {
    HostWindow window;
    window.check_fits(options.width, options.height);
    GuiHostState host;
    host.window = &window;
    ClapPlugin plugin(library, {.find = find_gui_host_extension, .context = &host});
    apply_settings(plugin, options.settings);
    plugin.start(kSampleRate, kBlockFrames);

    DemoPlayer player;
    ScreenshotResult result;
    {
        OpenEditor editor(plugin, window, options.width, options.height, options.scale);
        for (int frame = 0; frame < kFrames + kMaxExtraFrames; ++frame) {
            for (int block = 0; block < kBlocksPerFrame; ++block) player.play_block(plugin);
            std::this_thread::sleep_for(kFramePeriod);
            editor.tick(host.timers);
            if (frame + 1 >= kFrames && player.last_reduction_db() >= kShownReductionDb) break;
        }
        const std::vector<uint8_t> rgb = window.editor_rgb(result.width, result.height);
        const OutputFile picture{"screenshot", options.output, encode_png(result.width, result.height, rgb)};
        write_output_files({&picture, 1});
    }
    plugin.stop();
    result.seconds_played = player.seconds_played();
    return result;
}

void run_screenshot_command(const ClapLibrary& library, const ScreenshotOptions& options, std::ostream& out) {
    const ScreenshotResult result = take_screenshot(library, options);
    const std::ios_base::fmtflags flags = out.flags();
    out << "Wrote " << options.output << " (" << result.width << "x" << result.height << " pixels, the editor after "
        << std::fixed << std::setprecision(1) << result.seconds_played << " s of the demo signal)\n";
    out.flags(flags);
}

}  // namespace veltrano::tool
