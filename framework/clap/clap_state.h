#pragma once
// The CLAP state container: an unsigned 64-bit little-endian length, then
// that many bytes of the state document.

#include <optional>
#include <string>
#include <string_view>

#include "clap/clap_abi.h"

namespace fw::clap {

// Longest document a load accepts; ours are well under a kilobyte, so a
// larger length is a damaged stream, not a state.
inline constexpr uint64_t kMaxStateDocumentBytes = 16u << 20;

bool write_state_container(const clap_ostream* stream, std::string_view document);
// nullopt when the stream fails, ends early or announces an oversized document.
std::optional<std::string> read_state_container(const clap_istream* stream);

}  // namespace fw::clap
