#pragma once
// The LV2 editor (ui:X11UI): the plug-in's editor embedded into the host's
// window (ui:parent), drawn on the host's idle calls (ui:idleInterface) and
// resized through ui:resize both ways.
//
// With instance-access the editor is the DSP instance's own, showing its
// parameters, meters and history. A host that refuses instance access gets
// an editor over a mirror instance whose parameters follow the host's port
// events, and whose meters and history follow the display records the DSP
// side sends through its display port (atom:eventTransfer).
//
// One editor serves both variants: the plug-in URI the host names at
// instantiation gives the port list.
//
// Edits go to the host as port writes, framed by ui:touch where the host
// offers it. Every call here is the host's UI thread.

#include <memory>
#include <vector>

#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "gui/editor_host.h"
#include "lv2/lv2_ports.h"
#include "plugin/param_setter.h"
#include "plugin/plugin.h"

namespace fw::lv2 {

class Lv2Adapter;

// Gestures as LV2 port writes: begin and end are touch(grabbed), each set
// writes the port's plain value. The value is also set here at once, so the
// editor shows it before the host's next run delivers it.
class Lv2UiSetter final : public ParamSetter {
public:
    Lv2UiSetter(const ParamSet& params, const PortMap& ports, LV2UI_Write_Function write,
                LV2UI_Controller controller, const LV2UI_Touch* touch);
    ~Lv2UiSetter() override = default;

    void begin_edit(Param& param) override;
    void set_normalized(Param& param, double normalized) override;
    void end_edit(Param& param) override;

private:
    // The control port of a parameter; nullopt for one we do not know.
    std::optional<uint32_t> port_of(const Param& param) const;

    std::vector<const Param*> order_;
    PortMap ports_;
    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    const LV2UI_Touch* touch_;
};

class Lv2Ui {
public:
    // Throws when the editor cannot open.
    Lv2Ui(Variant variant, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
          const LV2_Feature* const* features);
    ~Lv2Ui();
    Lv2Ui(const Lv2Ui&) = delete;
    Lv2Ui& operator=(const Lv2Ui&) = delete;

    void port_event(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    int idle();
    int resize(int width, int height);

private:
    // The DSP instance's own editor, or one over a mirror instance (null dsp).
    void attach_editor(Lv2Adapter* dsp);
    void open_window(uintptr_t parent);
    void apply_display_event(uint32_t size, const void* buffer);
    // Asks the host (ui:resize) for a size; true when it agrees.
    bool tell_host_size(WindowSize pixels) const;

    std::unique_ptr<Plugin> mirror_;  // only without instance access
    ParamSet* params_ = nullptr;
    Editor* editor_ = nullptr;
    std::unique_ptr<Editor> mirror_editor_;
    PortMap ports_{};
    std::unique_ptr<Lv2UiSetter> setter_;
    std::unique_ptr<gui::EditorHost> window_;
    const LV2UI_Resize* host_resize_ = nullptr;
    // The display port's event format and record type; 0 without urid:map.
    LV2_URID event_transfer_ = 0;
    LV2_URID chunk_type_ = 0;
};

extern const LV2UI_Descriptor kUiDescriptor;

}  // namespace fw::lv2
