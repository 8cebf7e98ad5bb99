#pragma once
// Reading any file libsndfile understands, writing 32-bit float WAV.

#include <string>

#include "audio_file.h"

namespace veltrano::tool {

// Throws ToolError when the file cannot be opened or read.
AudioFile read_audio(const std::string& path);
// Writes a 32-bit float WAV with the file's rate and channels, whole or not
// at all (see write_complete_file); throws ToolError on failure.
void write_wav_float(const std::string& path, const AudioFile& audio);

}  // namespace veltrano::tool
