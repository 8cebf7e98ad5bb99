// The Win32 window shell with the compressor's own editor, without a format
// adapter in between: the shell's timer alone drives frames inside a host's
// message loop, posted mouse input reaches the editor without taking the
// host's keyboard focus, and a frame read back from OpenGL shows the
// editor's top bar and footer.
//   veltrano_shell_check PNG

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "check.h"
#include "comp_plugin.h"
#include "editor/editor.h"
#include "gui/editor_host.h"

namespace {

using cross_check::check;

constexpr int kWidth = 880, kHeight = 500;
constexpr uint64_t kFramesFromTimer = 10;
constexpr DWORD kGiveUpMs = 20000;  // only bounds a hung run
constexpr DWORD kPumpStepMs = 5;

// Applies gestures to the parameters and counts them.
class CountingSetter : public fw::ParamSetter {
public:
    void begin_edit(fw::Param&) override { ++begins; }
    void set_normalized(fw::Param& param, double normalized) override {
        param.set_normalized(normalized);
        ++sets;
    }
    void end_edit(fw::Param&) override { ++ends; }
    int begins = 0;
    int ends = 0;
    int sets = 0;
};

HWND open_host_window() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"veltrano_shell_check_host";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"shell check", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, kWidth + 40,
                           kHeight + 60, nullptr, nullptr, wc.hInstance, nullptr);
}

// The host's message loop until `done` or the give-up bound.
template <typename Done>
bool pump_until(Done done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > kGiveUpMs) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(kPumpStepMs);
    }
    return true;
}

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrano_shell_check PNG\n");
        return 2;
    }
    veltrano::CompPlugin plugin;
    std::unique_ptr<fw::Editor> editor = veltrano::editor::create_editor(plugin.params_handle, plugin.history, plugin.meters);
    CountingSetter setter;
    fw::gui::EditorHost host(*editor, setter, "Veltrano Comp");
    HWND parent = open_host_window();
    if (!check(parent != nullptr && host.create(reinterpret_cast<uintptr_t>(parent)), "shell: editor opened in a child window")) {
        return 1;
    }
    const auto child = reinterpret_cast<HWND>(host.native_window());
    RECT client{};
    GetClientRect(child, &client);
    check(GetParent(child) == parent && client.right == kWidth && client.bottom == kHeight,
          "shell: the child is " + std::to_string(client.right) + " x " + std::to_string(client.bottom));

    const uint64_t first = host.frames_drawn();
    const bool timer_drew = pump_until([&] { return host.frames_drawn() >= first + kFramesFromTimer; });
    check(timer_drew, "shell: its own timer drew " + std::to_string(host.frames_drawn() - first) + " frames in the host's loop");

    // A press, an upward drag and a release on the threshold knob (the
    // control card's first knob at the default size): the editor sees the
    // posted mouse messages through the shell and makes one gesture.
    const int x = 143, y = 355;
    SetFocus(parent);
    PostMessageW(child, WM_MOUSEMOVE, 0, at(x, y));
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    for (int step = 1; step <= 10; ++step) PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, at(x, y - 4 * step));
    PostMessageW(child, WM_LBUTTONUP, 0, at(x, y - 40));
    const uint64_t before_input = host.frames_drawn();
    pump_until([&] { return host.frames_drawn() >= before_input + kFramesFromTimer; });
    check(GetFocus() != child, "shell: a click leaves the keyboard focus with the host");
    check(setter.begins == 1 && setter.ends == 1 && setter.sets > 0,
          "shell: the drag made " + std::to_string(setter.begins) + " gesture(s)");

    check(host.save_png(argv[1]), std::string("shell: frame read back from OpenGL and saved to ") + argv[1]);
    host.destroy();
    check(IsWindow(child) == FALSE, "shell: closing the editor destroys its window");
    DestroyWindow(parent);
    std::printf("%d failure(s)\n", cross_check::failures());
    return cross_check::failures() == 0 ? 0 : 1;
}
