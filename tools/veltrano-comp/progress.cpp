#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace veltrano::tool {
namespace {
constexpr int kBarWidth = 40;
}

void ProgressBar::update(double fraction) {
    if (!enabled_) return;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    const int filled = percent * kBarWidth / 100;
    const std::string bar = std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBarWidth - filled), '.');
    std::fprintf(out_, "\rRendering [%s] %3d%%", bar.c_str(), percent);
    std::fflush(out_);
}

void ProgressBar::finish() {
    if (!enabled_ || shown_percent_ < 0) return;
    std::fprintf(out_, "\r%*s\r", kBarWidth + 20, "");
    std::fflush(out_);
    shown_percent_ = -1;
}

bool ProgressBar::wanted(double audio_seconds) {
    return audio_seconds > kProgressMinSeconds && isatty(STDERR_FILENO);
}

}  // namespace veltrano::tool
