#include "gui/gl_renderer.h"

#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <iterator>

namespace fw::gui {

namespace {

constexpr GlVersion kOpenGl3{3, 0};
constexpr GlVersion kOpenGl2{2, 1};
constexpr const char* kGlsl130 = "#version 130";

constexpr std::string_view kSoftwareRenderers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "SWR",
                                                    "GDI Generic", "Microsoft Basic Render"};

}  // namespace

bool is_software_renderer(std::string_view renderer) {
    return std::any_of(std::begin(kSoftwareRenderers), std::end(kSoftwareRenderers),
                       [renderer](std::string_view name) { return renderer.find(name) != std::string_view::npos; });
}

bool GlRenderer::init(GlVersion version) {
    shutdown();
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    software_ = name != nullptr && is_software_renderer(name);
    // Each renderer makes its device objects at its first new frame.
    if (version.at_least(kOpenGl3.major, kOpenGl3.minor) && ImGui_ImplOpenGL3_Init(kGlsl130)) {
        kind_ = Kind::OpenGL3;
        ImGui_ImplOpenGL3_NewFrame();
    } else if (version.at_least(kOpenGl2.major, kOpenGl2.minor) && ImGui_ImplOpenGL2_Init()) {
        kind_ = Kind::OpenGL2;
        ImGui_ImplOpenGL2_NewFrame();
    }
    return kind_ != Kind::None;
}

void GlRenderer::shutdown() {
    if (kind_ == Kind::OpenGL3) ImGui_ImplOpenGL3_Shutdown();
    if (kind_ == Kind::OpenGL2) ImGui_ImplOpenGL2_Shutdown();
    kind_ = Kind::None;
}

void GlRenderer::render(ImDrawData& data) {
    if (kind_ == Kind::OpenGL3) ImGui_ImplOpenGL3_RenderDrawData(&data);
    if (kind_ == Kind::OpenGL2) ImGui_ImplOpenGL2_RenderDrawData(&data);
}

void GlRenderer::rebuild_fonts() {
    if (kind_ == Kind::OpenGL3) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    if (kind_ == Kind::OpenGL2) {
        ImGui_ImplOpenGL2_DestroyFontsTexture();
        ImGui_ImplOpenGL2_CreateFontsTexture();
    }
}

}  // namespace fw::gui
