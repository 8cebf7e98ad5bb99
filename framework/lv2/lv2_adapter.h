#pragma once
// One LV2 plug-in instance around the framework's PluginInstance. LV2 hosts
// own the parameter values as control ports: each run (and a save while
// inactive) reads them once and applies those that moved since they were
// last read, so a state restore (which sets the parameters directly) is not
// undone by ports that stayed put.

#include <memory>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/lv2_ports.h"
#include "plugin/host_audio.h"
#include "plugin/instance.h"

namespace fw::lv2 {

class Lv2Adapter {
public:
    Lv2Adapter(Variant variant, double sample_rate, const LV2_Feature* const* features);
    Lv2Adapter(const Lv2Adapter&) = delete;
    Lv2Adapter& operator=(const Lv2Adapter&) = delete;

    PluginInstance& instance() { return instance_; }
    // Asked of the plug-in once, at construction; null: no editor.
    Editor* editor() { return editor_.get(); }

    void connect_port(uint32_t index, void* data) noexcept;
    void activate() noexcept;
    void deactivate() noexcept {
        activated_ = false;
        instance_.deactivate();
    }
    void run(uint32_t frames) noexcept;

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept;
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept;

private:
    void run_audio(uint32_t frames) noexcept;
    void apply_control_ports() noexcept;
    // One atom:Chunk event with the plug-in's display record, or an empty
    // sequence when there is none or no room for it.
    void write_display_port() noexcept;
    void silence_outputs(uint32_t frames) noexcept;

    PluginInstance instance_;
    const BusLayout& layout_;
    PortMap ports_;
    float sample_rate_;
    std::unique_ptr<Editor> editor_;

    std::vector<const float*> main_in_, sidechain_in_;
    std::vector<float*> main_out_;
    // Shared buffers run in pieces of this many frames.
    static constexpr uint32_t kCopyFrames = 1024;
    // Between the host's activate and deactivate, whether or not the
    // instance could start; save sees it unchanged (LV2 never calls them
    // at the same time).
    bool activated_ = false;
    float* latency_ = nullptr;
    std::vector<const float*> controls_;
    std::vector<float> last_control_;  // NaN until activation, a run or a save read the port
    LV2_Atom_Sequence* display_ = nullptr;

    // The state's key and the atom types; 0 without the host's urid:map.
    LV2_URID state_key_ = 0;
    LV2_URID string_type_ = 0;
    LV2_URID sequence_type_ = 0;
    LV2_URID chunk_type_ = 0;
};

// One per variant, in the order of variants().
extern const LV2_Descriptor kDescriptors[2];

}  // namespace fw::lv2
