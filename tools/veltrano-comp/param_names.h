#pragma once
// The parameters' string ids, which CLAP never shows a host: the tool reads
// them from the keys of the plug-in's own state document and matches each to
// a host id by the rule in host_id_of.

#include <map>
#include <string>
#include <vector>

#include "clap_host.h"

namespace veltrano::tool {

// Host id to string id for every parameter the state document names.
std::map<clap_id, std::string> param_string_ids(const ClapPlugin& plugin);

// The display texts a stepped parameter can show, in value order, found by
// asking for the text at evenly spaced values; empty when the parameter
// shows more than a handful of texts (a continuous one).
std::vector<std::string> param_choices(const ClapPlugin& plugin, const ParamInfo& param);

}  // namespace veltrano::tool
