#pragma once
// Parameters as CLAP hosts see them: lookup by host id, the CLAP value scale
// (the normalized value for continuous parameters, the index for stepped
// ones), parameter info, texts, and the parameter events of a block.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "clap/clap_abi.h"
#include "plugin/instance.h"
#include "plugin/param_lookup.h"
#include "plugin/plugin.h"

namespace fw::clap {

// The host-id lookup, built once from the parameter map; lookups allocate nothing.

bool is_stepped(const Param& param);
double clap_value(const Param& param);
double clap_default(const Param& param);
// NaN when `value` is not a number.
double normalized_from_clap(const Param& param, double value);
// A modulation amount on the CLAP scale as a normalized offset; 0 when not finite.
float normalized_offset_from_clap(const Param& param, double amount);

void fill_param_info(const ParamEntry& entry, clap_param_info& info);
bool value_to_text(const Param& param, double value, char* out, uint32_t capacity);
bool text_to_value(const Param& param, const char* text, double& value);

// Applies one host event if it is a parameter value or modulation; others are ignored.
void apply_param_event(const ParamLookup& params, const clap_event_header& event) noexcept;
void apply_all_events(const ParamLookup& params, const clap_input_events* in) noexcept;

// The host's events of one block as PluginInstance::process_split reads them.
class BlockEvents {
public:
    BlockEvents(const ParamLookup& params, const clap_input_events* in) noexcept;
    // Offset of the next parameter event, PluginInstance::kNoEvent when none
    // is left; other events are passed over.
    uint64_t next_offset() noexcept;
    void apply_next() noexcept;

private:
    const ParamLookup& params_;
    const clap_input_events* in_;
    uint32_t count_;
    uint32_t index_ = 0;
    const clap_event_header* next_ = nullptr;  // the event at index_, once found
};

}  // namespace fw::clap
