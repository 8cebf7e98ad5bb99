#pragma once
// The checks each format's entry point goes through. Each writes the
// processed scenario (scenario.h) to `<out_dir>/<format>.f32`.

#include <string>

#include "module_loader.h"

namespace cross_check {

void check_clap(const Module& module, const std::string& path, const std::string& out_dir);
void check_vst3(const Module& module, const std::string& out_dir);

}  // namespace cross_check
