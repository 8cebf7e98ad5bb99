#pragma once
// The saved state: one compact JSON document with the version, every
// parameter's plain value and the persisted fields, the same for every format.

#include <optional>
#include <string>
#include <string_view>

#include "params/param_set.h"

namespace fw {

// The document exactly as hosts store it: compact, members sorted by name,
// shortest round-trip numbers. nullopt when it cannot be written.
std::optional<std::string> write_state_document(const ParamSet& params, std::string_view version);

struct StateLoadOptions {
    // Values that are set jump their smoothers instead of ramping.
    bool settle_smoothers = false;
};

// Applies a document; false (and nothing changed) when it is not one.
bool read_state_document(ParamSet& params, std::string_view document, StateLoadOptions options = {});

// A preset document: a name and the "params" of a state document, no fields:
// {"name":...,"version":...,"params":{...}}. Every parameter is written; a
// load skips those kept out of presets.
std::optional<std::string> write_preset_document(const ParamSet& params, std::string_view version,
                                                 std::string_view name);
// Applies a preset document by the state document's rules; false (and
// nothing changed) when it is not one.
bool read_preset_document(ParamSet& params, std::string_view document, StateLoadOptions options = {});
// The name of a preset document this set could load, without loading it.
std::optional<std::string> preset_document_name(const ParamSet& params, std::string_view document);

// JSON text of a single-precision number: shortest text that reads back to
// the same value, ".0" on whole numbers, null when not finite.
std::string json_number(float value);
std::string json_string(std::string_view text);

}  // namespace fw
