#pragma once
// A plug-in's parameters as the framework sees them: each by id with its
// group and preset rule, and the named texts saved beside them.

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "params/param.h"

namespace fw {

struct ParamEntry {
    std::string_view id;
    Param* param;
    std::string_view group;  // empty: top level
    // Monitoring switches stay out of presets: loading one never touches them.
    bool in_presets = true;
};

// Named texts saved beside the parameters, sorted by name.
using PersistedFields = std::map<std::string, std::string>;

class ParamSet {
public:
    virtual ~ParamSet() = default;
    // Declaration order: the order hosts list parameters in.
    virtual std::span<const ParamEntry> param_map() const = 0;
    virtual PersistedFields serialize_fields() const = 0;
    virtual void deserialize_fields(const PersistedFields& fields) = 0;
};

// Settles every smoothed parameter at the given rate.
void settle_smoothers(const ParamSet& params, float sample_rate);
// Asks the audio thread to settle at its next block instead of ramping.
void request_settle(const ParamSet& params);

}  // namespace fw
