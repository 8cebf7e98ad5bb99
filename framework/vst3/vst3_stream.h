#pragma once
// Whole-document transfers over the host's byte streams.

#include <optional>
#include <string>
#include <string_view>

#include "vst3/vst3_abi.h"

namespace fw::vst3_stream {

// A saved state is a few kilobytes; anything past this is not ours.
inline constexpr size_t kMaxStateBytes = size_t(1) << 24;

// Everything from the stream's current position to its end; nullopt when the
// stream is missing or runs past kMaxStateBytes.
std::optional<std::string> read_to_end(vst3::IBStream* stream);
// Writes all of `bytes`; false when the stream takes less.
bool write_all(vst3::IBStream* stream, std::string_view bytes);

}  // namespace fw::vst3_stream
