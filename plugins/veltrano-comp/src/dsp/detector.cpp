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

}  // namespace

float detector_step(DetectorState& st, float x, const BlockSettings& s) {
    return with_style(known_style(s.style), [&]<uint8_t Style>() { return step_as<Style>(st, x, s); });
}

}  // namespace veltrano
