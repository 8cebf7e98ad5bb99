#pragma once
// A one-line progress bar on stderr for long renders. It draws only when
// enabled, so a pipe or a log file never receives carriage returns.

#include <cstdio>

namespace veltrano::tool {

// Renders shorter than this finish before a bar would be worth reading.
inline constexpr double kProgressMinSeconds = 10.0;

class ProgressBar {
public:
    explicit ProgressBar(bool enabled, std::FILE* out = stderr) : enabled_(enabled), out_(out) {}
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // `fraction` in [0, 1]; redraws only when the shown percentage moves.
    void update(double fraction);
    // Clears the line; safe to call more than once.
    void finish();

    // True when stderr is a terminal and the audio is long enough.
    static bool wanted(double audio_seconds);

private:
    bool enabled_;
    std::FILE* out_;
    int shown_percent_ = -1;
};

}  // namespace veltrano::tool
