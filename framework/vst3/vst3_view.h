#pragma once
// The editor as a VST3 view: IPlugView embedded into the host's window
// ("X11EmbedWindowID" on Linux, "HWND" on Windows). On Linux frames come from
// the host's run loop, which the view finds on its IPlugFrame: a 25 ms timer
// and the window connection's descriptor. A host without a run loop still
// gets a safe editor that draws on the host's own view calls (attached,
// onSize) only.
//
// A view is reference-counted and holds a reference on its component, so the
// component and its editor outlive it. Everything here is the GUI thread;
// the audio thread never touches the view.

#include <atomic>

#include "gui/editor_host.h"
#include "vst3/vst3_abi.h"

namespace fw {

class Vst3Component;

class Vst3View final : public vst3::IPlugView,
                       public vst3::IPlugViewContentScaleSupport,
                       public vst3::linux_ui::ITimerHandler,
                       public vst3::linux_ui::IEventHandler {
public:
    // The frame period asked of the host's run loop.
    static constexpr vst3::linux_ui::TimerInterval kFramePeriodMs = 25;

    // The component must have an editor.
    explicit Vst3View(Vst3Component& component);
    Vst3View(const Vst3View&) = delete;
    Vst3View& operator=(const Vst3View&) = delete;

    // FUnknown
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_API addRef() override;
    vst3::uint32 VST3_API release() override;

    // IPlugView
    vst3::tresult VST3_API isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VST3_API attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VST3_API removed() override;
    // The pointer reaches the editor through its own window, not the host.
    vst3::tresult VST3_API onWheel(float) override { return vst3::kResultFalse; }
    // Keys the host passes on: kResultTrue for those the editor used, and
    // kResultFalse for the rest, which stay the host's shortcuts.
    vst3::tresult VST3_API onKeyDown(vst3::char16 key, vst3::int16 key_code, vst3::int16 modifiers) override;
    vst3::tresult VST3_API onKeyUp(vst3::char16 key, vst3::int16 key_code, vst3::int16 modifiers) override;
    vst3::tresult VST3_API getSize(vst3::ViewRect* size) override;
    vst3::tresult VST3_API onSize(vst3::ViewRect* new_size) override;
    vst3::tresult VST3_API onFocus(vst3::TBool) override { return vst3::kResultFalse; }
    vst3::tresult VST3_API setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VST3_API canResize() override;
    vst3::tresult VST3_API checkSizeConstraint(vst3::ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    vst3::tresult VST3_API setContentScaleFactor(ScaleFactor factor) override;

    // ITimerHandler, IEventHandler (Linux run loop)
    void VST3_API onTimer() override;
    void VST3_API onFDIsSet(vst3::linux_ui::FileDescriptor fd) override;

private:
    ~Vst3View();

    bool is_attached() const { return window_.is_open(); }
    vst3::tresult host_key(vst3::char16 key, vst3::int16 key_code, vst3::int16 modifiers, bool down);
    void close_window();
    void start_frame_sources();
    void stop_frame_sources();
    bool request_host_resize(WindowSize pixels);

    std::atomic<vst3::uint32> ref_count_{1};
    Vst3Component& component_;
    gui::EditorHost window_;
    // Kept as the host gave it, without a reference: the host clears it
    // before it releases the view.
    vst3::IPlugFrame* frame_ = nullptr;
    vst3::linux_ui::IRunLoop* run_loop_ = nullptr;  // referenced while frames run
    bool timer_registered_ = false;
    bool fd_registered_ = false;
};

}  // namespace fw
