// The footer: the processor's fixed latency facts and the live reduction.

#include <cstdio>

#include "editor/palette.h"
#include "editor/panels.h"
#include "editor/widgets.h"

namespace veltrano::editor {
namespace {

using fw::gui::FontFace;

constexpr float kFooterTextSize = 10.0f;
constexpr ImU32 kFooterText = rgb(145, 152, 165);
// Below this reading the compressor counts as working and the readout turns red.
// NaN compares false and stays grey.
constexpr float kWorkingReductionDb = -0.2f;

ImU32 reduction_readout_colour(float gr_db) { return gr_db < kWorkingReductionDb ? kAlertRed : kFooterText; }

}  // namespace

void draw_footer(const MeterReadings& meters, bool hq) {
    CenteredRow row;
    const float text_h = text_height(FontFace::Light, kFooterTextSize);
    row.next(text_h);
    label("Zero Latency", FontFace::Light, kFooterTextSize, kFooterText);
    row.next(row.height());
    separator_vertical(row.height());
    if (hq) {
        row.next(text_h);
        label("HQ", FontFace::Light, kFooterTextSize, kFooterText);
        row.next(row.height());
        separator_vertical(row.height());
    }
    row.next(text_h);
    label("Lookahead: Off", FontFace::Light, kFooterTextSize, kFooterText);
    row.next(row.height());
    separator_vertical(row.height());

    char readout[32];
    std::snprintf(readout, sizeof readout, "GR: %.1f dB", meters.gr_db);
    row.next(text_height(FontFace::Mono, kFooterTextSize));
    label(readout, FontFace::Mono, kFooterTextSize, reduction_readout_colour(meters.gr_db));
}

}  // namespace veltrano::editor
