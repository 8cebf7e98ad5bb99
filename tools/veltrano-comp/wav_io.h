#pragma once
// Reading any file libsndfile understands, writing 32-bit float WAV.

#include <cstdint>
#include <optional>
#include <string>

#include "audio_file.h"

namespace veltrano::tool {

// Throws ToolError when the file cannot be opened or read.
AudioFile read_audio(const std::string& path);
// The frames a RIFF WAV file's data chunk claims, whatever the file holds;
// nullopt for other files. A damaged or cut-off file claims more than it has.
std::optional<uint64_t> claimed_wav_frames(const std::string& path);

// A 32-bit float WAV with the audio's rate and channels.
std::string encode_wav_float(const AudioFile& audio);
// Writes it whole or not at all (see write_output_files); throws ToolError.
void write_wav_float(const std::string& path, const AudioFile& audio);

}  // namespace veltrano::tool
