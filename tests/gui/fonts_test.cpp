#include "gui/fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "imgui_harness.h"

namespace {

using fw::gui::FontFace;

struct BakedCase {
    FontFace face;
    float size;
};

constexpr BakedCase kEverySizeTheEditorUses[] = {
    {FontFace::Light, 9.0f},  {FontFace::Light, 9.5f}, {FontFace::Light, 10.0f},
    {FontFace::Light, 12.5f}, {FontFace::Light, 13.0f}, {FontFace::Light, 18.0f},
    {FontFace::Bold, 17.0f},  {FontFace::Mono, 8.0f},   {FontFace::Mono, 9.0f},
    {FontFace::Mono, 10.0f},  {FontFace::Mono, 12.0f},
};

TEST(Fonts, EveryFaceIsBakedAtEverySizeTheEditorUses) {
    test_support::ImGuiHarness gui;
    for (const BakedCase& c : kEverySizeTheEditorUses) {
        ImFont* f = fw::gui::font(c.face, c.size);
        ASSERT_NE(f, nullptr);
        EXPECT_FLOAT_EQ(f->FontSize, c.size);
        EXPECT_TRUE(f->IsLoaded());
        // Baked glyphs: a letter has a real width at this size.
        EXPECT_GT(f->CalcTextSizeA(c.size, 1000.0f, 0.0f, "M").x, 0.3f * c.size);
    }
}

TEST(Fonts, FacesAreDistinctFonts) {
    test_support::ImGuiHarness gui;
    ImFont* light = fw::gui::font(FontFace::Light, 12.0f);
    ImFont* mono = fw::gui::font(FontFace::Mono, 12.0f);
    EXPECT_NE(light, mono);
    // Hack is monospaced, Open Sans is not.
    EXPECT_FLOAT_EQ(mono->CalcTextSizeA(12.0f, 1e4f, 0.0f, "iiii").x,
                    mono->CalcTextSizeA(12.0f, 1e4f, 0.0f, "WWWW").x);
    EXPECT_LT(light->CalcTextSizeA(12.0f, 1e4f, 0.0f, "iiii").x,
              light->CalcTextSizeA(12.0f, 1e4f, 0.0f, "WWWW").x);
    EXPECT_NE(fw::gui::font(FontFace::Bold, 17.0f), fw::gui::font(FontFace::Light, 18.0f));
}

TEST(Fonts, BodyTextIsTheDefaultFont) {
    test_support::ImGuiHarness gui;
    gui.frame([] { EXPECT_EQ(ImGui::GetFont(), fw::gui::font(FontFace::Light, 12.5f)); });
}

TEST(Fonts, LookupPicksTheNearestBakedSize) {
    test_support::ImGuiHarness gui;
    const struct {
        FontFace face;
        float asked;
        float baked;
    } cases[] = {
        {FontFace::Light, 1.0f, 9.0f},   {FontFace::Light, 9.3f, 9.5f},  {FontFace::Light, 11.0f, 10.0f},
        {FontFace::Light, 12.8f, 13.0f}, {FontFace::Light, 40.0f, 18.0f}, {FontFace::Bold, 9.0f, 17.0f},
        {FontFace::Mono, 8.4f, 8.0f},    {FontFace::Mono, 11.5f, 12.0f}, {FontFace::Mono, 100.0f, 12.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(fw::gui::font(c.face, c.asked)->FontSize, c.baked) << "asked " << c.asked;
    }
}

TEST(Fonts, EachContextHasItsOwnAtlas) {
    test_support::ImGuiHarness first;
    ImFont* first_mono = fw::gui::font(FontFace::Mono, 10.0f);
    {
        test_support::ImGuiHarness second;
        ImFont* second_mono = fw::gui::font(FontFace::Mono, 10.0f);
        EXPECT_NE(first_mono, second_mono);
        EXPECT_EQ(second_mono->ContainerAtlas, ImGui::GetIO().Fonts);
        second.frame([] { ImGui::TextUnformatted("second"); });
    }
    // The first context still draws with its own fonts after the second died.
    ImGui::SetCurrentContext(&first.context());
    EXPECT_EQ(fw::gui::font(FontFace::Mono, 10.0f), first_mono);
    const auto draw = [] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({200, 100});
        ImGui::Begin("w");
        ImGui::PushFont(fw::gui::font(FontFace::Mono, 10.0f));
        ImGui::TextUnformatted("still here");
        ImGui::PopFont();
        ImGui::End();
    };
    first.frame(draw);
    ImDrawData& data = first.frame(draw);
    EXPECT_GT(data.TotalVtxCount, 0);
    EXPECT_EQ(first_mono->ContainerAtlas, ImGui::GetIO().Fonts);
}

}  // namespace
