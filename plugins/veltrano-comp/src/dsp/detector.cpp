#include "dsp/detector.h"

#include "dsp/detector_kernel.h"

namespace veltrano {
namespace {

template <uint8_t Style>
float step_as(DetectorState& st, float x, const BlockSettings& s) {
    kernel::DetectorMemos memos;
    return kernel::detector_step<Style>(st, x, s.thresh, kernel::ratio_slope(s.ratio),
                                        kernel::make_detector_block(s), memos);
}

template <uint8_t Style>
struct Step {
    static constexpr auto value = step_as<Style>;
};

}  // namespace

float detector_step(DetectorState& st, float x, const BlockSettings& s) {
    static constexpr auto kForStyle = per_style<Step>();
    return kForStyle[known_style(s.style)](st, x, s);
}

}  // namespace veltrano
