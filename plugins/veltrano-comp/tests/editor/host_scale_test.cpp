// The editor in a window at twice the host scale: fonts baked at two pixels
// per point, the layout still in points.

#include "comp_editor_fixture.h"

namespace veltrano::editor {
namespace {

class AtTwiceTheScale : public CompEditorFixture {
public:
    AtTwiceTheScale() : CompEditorFixture(2.0f) {}
};

TEST_F(AtTwiceTheScale, LogoAndFooterTextsStayVerticallyCentred) {
    frame();
    const float top_bar_centre = 36.0f / 2.0f;
    for (const char* logo : {"veltrano", "COMP"})
        EXPECT_NEAR(top_bar_centre, centre(must_find(ItemKind::Label, logo)).y, 0.5f) << logo;
    const float footer_centre = 500.0f - 12.0f;
    for (const char* text : {"Zero Latency", "Lookahead: Off", "GR: 0.0 dB"})
        EXPECT_NEAR(footer_centre, centre(must_find(ItemKind::Label, text)).y, 0.5f) << text;
}

}  // namespace
}  // namespace veltrano::editor
