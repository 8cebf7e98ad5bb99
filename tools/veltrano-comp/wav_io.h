#pragma once
// Reading any file libsndfile understands, writing 32-bit float WAV.

#include <string>

#include "audio_file.h"

namespace veltrano::tool {

// Throws ToolError when the file cannot be opened or read.
AudioFile read_audio(const std::string& path);
// A 32-bit float WAV with the audio's rate and channels.
std::string encode_wav_float(const AudioFile& audio);
// Writes it whole or not at all (see write_output_files); throws ToolError.
void write_wav_float(const std::string& path, const AudioFile& audio);

}  // namespace veltrano::tool
