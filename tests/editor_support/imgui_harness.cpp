#include "imgui_harness.h"

#include "gui/fonts.h"

namespace test_support {

ImGuiHarness::ImGuiHarness(ImVec2 display, float pixels_per_point) : context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DeltaTime = 1.0f / 40.0f;
    io.DisplaySize = display;
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    fw::gui::load_fonts(*io.Fonts, pixels_per_point);
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

ImGuiHarness::~ImGuiHarness() { ImGui::DestroyContext(context_); }

void ImGuiHarness::set_display(ImVec2 size) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DisplaySize = size;
}

void ImGuiHarness::move_mouse(ImVec2 pos) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MousePos = pos;
}

void ImGuiHarness::press(int button) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MouseDown[button] = true;
}

void ImGuiHarness::release(int button) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MouseDown[button] = false;
}

void ImGuiHarness::wheel(float notches) { pending_wheel_ += notches; }

void ImGuiHarness::set_shift(bool down) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().KeyShift = down;
}

void ImGuiHarness::set_ctrl(bool down) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().KeyCtrl = down;
}

void ImGuiHarness::set_key(ImGuiKey key, bool down) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().KeysDown[key] = down;
}

void ImGuiHarness::tap(ImGuiKey key, const std::function<void()>& body) {
    set_key(key, true);
    frame(body);
    set_key(key, false);
    frame(body);
}

void ImGuiHarness::type(const char* text) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().AddInputCharactersUTF8(text);
}

void ImGuiHarness::enable_keyboard_navigation() {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
}

ImDrawData& ImGuiHarness::frame(const std::function<void()>& body) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel = pending_wheel_;
    pending_wheel_ = 0.0f;
    ImGui::NewFrame();
    body();
    ImGui::Render();
    return *ImGui::GetDrawData();
}

void ImGuiHarness::click(ImVec2 pos, const std::function<void()>& body, int button) {
    move_mouse(pos);
    frame(body);
    press(button);
    frame(body);
    release(button);
    frame(body);
}

std::vector<std::string> RecordingSetter::complete_gestures() const {
    std::vector<std::string> ids;
    const std::string* open = nullptr;
    bool has_set = false;
    for (const Call& c : calls) {
        switch (c.kind) {
            case Kind::Begin:
                if (open) return {};
                open = &c.id;
                has_set = false;
                break;
            case Kind::Set:
                if (!open || *open != c.id) return {};
                has_set = true;
                break;
            case Kind::End:
                if (!open || *open != c.id || !has_set) return {};
                ids.push_back(c.id);
                open = nullptr;
                break;
        }
    }
    return open ? std::vector<std::string>{} : ids;
}

}  // namespace test_support
