#pragma once
// Runs real toolkit frames without a window: its own context with the
// editor's fonts, synthetic input, and the draw lists of each frame.

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "plugin/param_setter.h"

namespace test_support {

class ImGuiHarness {
public:
    // Fonts are baked at `pixels_per_point`, as for a window at that host scale.
    explicit ImGuiHarness(ImVec2 display = {880, 500}, float pixels_per_point = 1.0f);
    ~ImGuiHarness();
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    ImGuiContext& context() { return *context_; }
    void set_display(ImVec2 size);

    // Input for the next frame; it persists until changed.
    void move_mouse(ImVec2 pos);
    void press(int button = 0);
    void release(int button = 0);
    void wheel(float notches);  // one frame only; positive is up
    void set_shift(bool down);
    void set_ctrl(bool down);
    // Keys as the editor host maps them: each toolkit key is its own index.
    void set_key(ImGuiKey key, bool down);
    // Down in one frame, up in the next, `body` drawing each.
    void tap(ImGuiKey key, const std::function<void()>& body);
    // Text typed before the next frame.
    void type(const char* text);
    void enable_keyboard_navigation();

    // One frame: new frame, `body`, render. Returns the frame's draw data.
    ImDrawData& frame(const std::function<void()>& body);
    // Press and release over two frames, `body` drawing each.
    void click(ImVec2 pos, const std::function<void()>& body, int button = 0);

private:
    ImGuiContext* context_;
    float pending_wheel_ = 0.0f;
};

// A setter that applies values and records every call.
class RecordingSetter : public fw::ParamSetter {
public:
    enum class Kind { Begin, Set, End };
    struct Call {
        Kind kind;
        std::string id;
        double normalized;  // for Set
    };
    std::vector<Call> calls;

    void begin_edit(fw::Param& p) override { calls.push_back({Kind::Begin, std::string(p.id()), 0.0}); }
    void set_normalized(fw::Param& p, double n) override {
        p.set_normalized(n);
        calls.push_back({Kind::Set, std::string(p.id()), n});
    }
    void end_edit(fw::Param& p) override { calls.push_back({Kind::End, std::string(p.id()), 0.0}); }

    // Ids of the parameters with a complete begin/set.../end gesture, in order;
    // empty if any gesture is malformed.
    std::vector<std::string> complete_gestures() const;
    void clear() { calls.clear(); }
};

}  // namespace test_support
