#include "editor_window.h"

#include <windows.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "clap/clap_abi.h"
#include "vst3_host.h"

namespace cross_check {

namespace {

constexpr int kWidth = 880, kHeight = 500;  // a new instance's editor size
// Long enough for the editor's own 25 ms timer to draw many frames.
constexpr DWORD kSettleMs = 1500;
constexpr DWORD kPumpStepMs = 5;
constexpr int kColourTolerance = 3;
constexpr size_t kMinimumDistinctColours = 50;

struct Rgb {
    int r, g, b;
};
// The top bar's and the footer's fills.
constexpr Rgb kTopBar{20, 22, 27};
constexpr Rgb kFooter{15, 17, 21};

class HostWindow {
public:
    HostWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"veltrano_cross_check_host";
        RegisterClassW(&wc);
        RECT rect{0, 0, kWidth, kHeight};
        AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
        window = CreateWindowExW(0, wc.lpszClassName, L"Veltrano Comp (cross check)", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 0, 0, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    }
    ~HostWindow() {
        if (window != nullptr) DestroyWindow(window);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // The host's message loop, for a while.
    void pump(DWORD milliseconds) const {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(kPumpStepMs);
        }
    }

    HWND window = nullptr;
};

// Where a screenshot's pixels come from: the screen under the window (what
// the user sees), or the editor window itself (wine keeps OpenGL child
// windows off GDI's screen surface).
enum class Source { Screen, PrintClient };

// Top-down RGB of `window`'s client area.
std::vector<uint8_t> capture(HWND window, Source source) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    if (source == Source::Screen) {
        BitBlt(memory, 0, 0, kWidth, kHeight, screen, origin.x, origin.y, SRCCOPY);
    } else {
        // What PrintWindow asks a window for on Windows; wine's PrintWindow
        // copies GDI's surface without asking, so the message goes direct.
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    }
    GdiFlush();
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    const auto* bgra = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        rgb[i * 3 + 0] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return rgb;
}

size_t distinct_colours(const std::vector<uint8_t>& rgb) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i < rgb.size(); i += 3) colours.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return colours.size();
}

bool matches_fill(const std::vector<uint8_t>& rgb, int x, int y, Rgb want) {
    const size_t i = (size_t(y) * kWidth + x) * 3;
    return std::abs(rgb[i] - want.r) <= kColourTolerance && std::abs(rgb[i + 1] - want.g) <= kColourTolerance &&
           std::abs(rgb[i + 2] - want.b) <= kColourTolerance;
}

void check_screenshot(const HostWindow& host, const std::string& png_path) {
    HWND editor = GetWindow(host.window, GW_CHILD);
    RECT client{};
    if (editor != nullptr) GetClientRect(editor, &client);
    check(editor != nullptr && client.right == kWidth && client.bottom == kHeight,
          "editor: a " + std::to_string(client.right) + " x " + std::to_string(client.bottom) +
              " child window inside the host's window");
    std::vector<uint8_t> rgb = capture(host.window, Source::Screen);
    const char* source = "the screen";
    if (distinct_colours(rgb) < kMinimumDistinctColours && editor != nullptr) {
        rgb = capture(editor, Source::PrintClient);
        source = "WM_PRINTCLIENT";
    }
    check(stbi_write_png(png_path.c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3) != 0,
          "editor: screenshot from " + std::string(source) + " saved to " + png_path);
    const size_t colours = distinct_colours(rgb);
    check(colours >= kMinimumDistinctColours, "editor: " + std::to_string(colours) + " distinct colours drawn");
    check(matches_fill(rgb, kWidth / 2, 3, kTopBar) && matches_fill(rgb, kWidth / 2, kHeight - 3, kFooter),
          "editor: top bar and footer in their fills");
}

const clap_host_t kHost{
    CLAP_VERSION, nullptr, "veltrano cross check", "Veltrano", nullptr, "1.0",
    [](const clap_host_t*, const char*) -> const void* { return nullptr; },
    [](const clap_host_t*) {}, [](const clap_host_t*) {}, [](const clap_host_t*) {}};

// True when the CLAP gui extension offered an embedded Win32 editor.
bool through_clap(const Module& module, const std::string& path, const std::string& png_path) {
    const auto* entry = static_cast<const clap_plugin_entry_t*>(module.symbol("clap_entry"));
    if (entry == nullptr || !entry->init(path.c_str())) return false;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_t* plugin = factory->create_plugin(factory, &kHost, factory->get_plugin_descriptor(factory, 0)->id);
    bool opened = false;
    if (plugin != nullptr && plugin->init(plugin)) {
        const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
        if (gui != nullptr && gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false)) {
            HostWindow host;
            clap_window_t window{};
            window.api = CLAP_WINDOW_API_WIN32;
            window.win32 = host.window;
            uint32_t width = 0, height = 0;
            opened = gui->create(plugin, CLAP_WINDOW_API_WIN32, false) && gui->set_scale(plugin, 1.0) &&
                     gui->get_size(plugin, &width, &height) && gui->set_parent(plugin, &window) && gui->show(plugin);
            check(opened && width == kWidth && height == kHeight,
                  "editor: opened through clap.gui (win32) at " + std::to_string(width) + " x " + std::to_string(height));
            if (opened) {
                host.pump(kSettleMs);
                check_screenshot(host, png_path);
            }
            gui->destroy(plugin);
        }
    }
    if (plugin != nullptr) plugin->destroy(plugin);
    entry->deinit();
    return opened;
}

bool through_vst3(const Module& module, const std::string& png_path) {
    using namespace vst3;
    const auto enter = reinterpret_cast<bool (*)(void*)>(module.symbol("InitDll"));
    const auto leave = reinterpret_cast<bool (*)()>(module.symbol("ExitDll"));
    const auto get_factory = reinterpret_cast<IPluginFactory* (VST3_API*)()>(module.symbol("GetPluginFactory"));
    if (enter == nullptr || leave == nullptr || get_factory == nullptr || !enter(nullptr)) return false;
    bool opened = false;
    {
        Ref<IPluginFactory> factory(get_factory());
        PClassInfo info{};
        void* obj = nullptr;
        if (factory->getClassInfo(0, &info) == kResultOk &&
            factory->createInstance(reinterpret_cast<FIDString>(info.cid),
                                    reinterpret_cast<FIDString>(IComponent::iid.bytes), &obj) == kResultOk) {
            Ref<IComponent> component(static_cast<IComponent*>(obj));
            Ref<IEditController> controller = component.query<IEditController>();
            if (component->initialize(nullptr) == kResultOk && controller) {
                Ref<IPlugView> view(controller->createView(kEditorViewType));
                if (view && view->isPlatformTypeSupported(kPlatformTypeHWND) == kResultTrue) {
                    HostWindow host;
                    ViewRect rect{};
                    opened = view->getSize(&rect) == kResultOk &&
                             view->attached(host.window, kPlatformTypeHWND) == kResultOk;
                    check(opened && rect.right - rect.left == kWidth && rect.bottom - rect.top == kHeight,
                          "editor: opened through the VST3 view (HWND) at " + std::to_string(rect.right - rect.left) +
                              " x " + std::to_string(rect.bottom - rect.top));
                    if (opened) {
                        host.pump(kSettleMs);
                        check_screenshot(host, png_path);
                        view->removed();
                    }
                }
            }
            component->terminate();
        }
    }
    leave();
    return opened;
}

}  // namespace

void check_editor(const Module& module, const std::string& path, const std::string& png_path) {
    if (through_clap(module, path, png_path)) return;
    std::printf("note clap.gui offers no embedded win32 editor yet; trying the VST3 view\n");
    if (through_vst3(module, png_path)) return;
    check(false, "editor: neither clap.gui (win32) nor the VST3 view (HWND) opened an editor");
}

}  // namespace cross_check
