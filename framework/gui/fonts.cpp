#include "gui/fonts.h"

#include <imgui.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace fw::gui {

namespace embedded {
extern const unsigned char hack_regular[];
extern const std::size_t hack_regular_size;
extern const unsigned char open_sans_light[];
extern const std::size_t open_sans_light_size;
extern const unsigned char open_sans_bold[];
extern const std::size_t open_sans_bold_size;
}  // namespace embedded

namespace {

struct BakedFont {
    FontFace face;
    float size;  // points, one pixel per point at scale 1
};

// Every face and size the editor draws with. Light 12.5 (body text) comes
// first so it becomes the context's default font.
constexpr std::array kBakedFonts{
    BakedFont{FontFace::Light, 12.5f}, BakedFont{FontFace::Light, 9.0f},
    BakedFont{FontFace::Light, 9.5f},  BakedFont{FontFace::Light, 10.0f},
    BakedFont{FontFace::Light, 13.0f}, BakedFont{FontFace::Light, 18.0f},
    BakedFont{FontFace::Bold, 17.0f},  BakedFont{FontFace::Mono, 8.0f},
    BakedFont{FontFace::Mono, 9.0f},   BakedFont{FontFace::Mono, 10.0f},
    BakedFont{FontFace::Mono, 12.0f},
};

struct FaceData {
    const unsigned char* bytes;
    std::size_t size;
    const char* name;  // prefix of the atlas entry's name, how font() finds it
};

FaceData face_data(FontFace face) {
    switch (face) {
        case FontFace::Light:
            return {embedded::open_sans_light, embedded::open_sans_light_size, "fw-light"};
        case FontFace::Bold:
            return {embedded::open_sans_bold, embedded::open_sans_bold_size, "fw-bold"};
        case FontFace::Mono:
            break;
    }
    return {embedded::hack_regular, embedded::hack_regular_size, "fw-mono"};
}

bool is_face(const ImFont& f, FontFace face) {
    if (f.ConfigData == nullptr) return false;
    const std::string_view name = f.ConfigData->Name;
    const std::string_view prefix = face_data(face).name;
    return name.size() > prefix.size() && name.starts_with(prefix) && name[prefix.size()] == ' ';
}

float points(const ImFont& f) { return f.FontSize * f.Scale; }

}  // namespace

void load_fonts(ImFontAtlas& atlas) { load_fonts(atlas, 1.0f); }

void load_fonts(ImFontAtlas& atlas, float pixels_per_point) {
    for (const BakedFont& baked : kBakedFonts) {
        const FaceData data = face_data(baked.face);
        ImFontConfig config;
        // The bytes are a constant of the library, shared by every atlas.
        config.FontDataOwnedByAtlas = false;
        std::snprintf(config.Name, sizeof config.Name, "%s %.1f", data.name, baked.size);
        ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data.bytes),
                                                   static_cast<int>(data.size), baked.size * pixels_per_point,
                                                   &config);
        // The toolkit sizes text by FontSize x Scale: back to points.
        added->Scale = 1.0f / pixels_per_point;
    }
}

ImFont* font(FontFace face, float size) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* nearest = nullptr;
    float nearest_distance = 0.0f;
    for (ImFont* candidate : atlas->Fonts) {
        if (!is_face(*candidate, face)) continue;
        const float distance = std::fabs(points(*candidate) - size);
        if (nearest == nullptr || distance < nearest_distance) {
            nearest = candidate;
            nearest_distance = distance;
        }
    }
    // An atlas without our fonts still draws: with its default font.
    return nearest != nullptr ? nearest : ImGui::GetFont();
}

}  // namespace fw::gui
