#pragma once
// One LV2 plug-in instance around the framework's PluginInstance. LV2 hosts
// own the parameter values as control ports: each run reads them once and
// applies those that moved since the last run, so a state restore (which
// sets the parameters directly) is not undone by ports that stayed put.

#include <memory>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/lv2_ports.h"
#include "plugin/instance.h"

namespace fw::lv2 {

class Lv2Adapter {
public:
    Lv2Adapter(double sample_rate, const LV2_Feature* const* features);
    Lv2Adapter(const Lv2Adapter&) = delete;
    Lv2Adapter& operator=(const Lv2Adapter&) = delete;

    PluginInstance& instance() { return instance_; }
    // Asked of the plug-in once, at construction; null: no editor.
    Editor* editor() { return editor_.get(); }
    const PortMap& ports() const { return ports_; }

    void connect_port(uint32_t index, void* data) noexcept;
    void activate() noexcept;
    void deactivate() noexcept { instance_.deactivate(); }
    void run(uint32_t frames) noexcept;

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept;
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept;

private:
    void apply_control_ports() noexcept;
    // Brings the main inputs onto the outputs for in-place processing;
    // false when the host left an output unconnected.
    bool prepare_main(uint32_t frames) noexcept;
    void silence_outputs(uint32_t frames) noexcept;

    PluginInstance instance_;
    PortMap ports_;
    float sample_rate_;
    std::unique_ptr<Editor> editor_;

    std::vector<const float*> main_in_, sidechain_in_;
    std::vector<float*> main_out_;
    float* latency_ = nullptr;
    std::vector<const float*> controls_;
    std::vector<float> last_control_;  // NaN until a run read the port

    // The state's key and value type; 0 without the host's urid:map.
    LV2_URID state_key_ = 0;
    LV2_URID string_type_ = 0;
};

extern const LV2_Descriptor kDescriptor;

}  // namespace fw::lv2
