#include "gui/gl_renderer.h"

#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <iterator>

#include "gui/hidden_fills.h"

namespace fw::gui {

namespace {

constexpr GlVersion kOpenGl3{3, 0};
constexpr GlVersion kOpenGl2{2, 1};
constexpr const char* kGlsl130 = "#version 130";

constexpr std::string_view kSoftwareRenderers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "SWR",
                                                    "GDI Generic", "Microsoft Basic Render"};

void clear_to(uint32_t rgb) {
    const auto channel = [rgb](int shift) { return float((rgb >> shift) & 0xFF) / 255.0f; };
    glClearColor(channel(16), channel(8), channel(0), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
    return std::any_of(std::begin(kSoftwareRenderers), std::end(kSoftwareRenderers),
                       [renderer](std::string_view name) { return renderer.find(name) != std::string_view::npos; });
}

bool GlRenderer::init(const WindowShell& shell) {
    shutdown();
    const GlVersion version = shell.gl_version();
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
    draws_changes_ = kind_ != Kind::None && software_ && shell.shows_parts();
    damage_.forget();
    return kind_ != Kind::None;
}

void GlRenderer::shutdown() {
    if (kind_ == Kind::OpenGL3) ImGui_ImplOpenGL3_Shutdown();
    if (kind_ == Kind::OpenGL2) ImGui_ImplOpenGL2_Shutdown();
    kind_ = Kind::None;
    draws_changes_ = false;
}

void GlRenderer::abandon() {
    kind_ = Kind::None;
    draws_changes_ = false;
}

// The damage is taken from the whole frame, before it is restricted to it.
const std::vector<PixelRect>& GlRenderer::render(ImDrawData& data, WindowSize pixels, uint32_t background) {
    if (background != background_) damage_.forget();
    background_ = background;
    if (!draws_changes_) {
        if (software_) drop_hidden_fills(data);
        return render_whole(data, pixels);
    }
    const std::vector<PixelRect>& rects = damage_.update(data);
    drop_hidden_fills(data);
    if (!restrict_drawing(data, rects)) {
        damage_.forget();
        return render_whole(data, pixels);
    }
    glViewport(0, 0, GLsizei(pixels.width), GLsizei(pixels.height));
    glEnable(GL_SCISSOR_TEST);
    for (const PixelRect& r : rects) {
        glScissor(r.x0, GLint(pixels.height) - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        clear_to(background_);
    }
    glDisable(GL_SCISSOR_TEST);
    draw(data);
    return rects;
}

const std::vector<PixelRect>& GlRenderer::render_whole(ImDrawData& data, WindowSize pixels) {
    glViewport(0, 0, GLsizei(pixels.width), GLsizei(pixels.height));
    clear_to(background_);
    draw(data);
    whole_.assign(1, PixelRect{0, 0, int(pixels.width), int(pixels.height)});
    return whole_;
}

void GlRenderer::draw(ImDrawData& data) {    if (kind_ == Kind::OpenGL3) ImGui_ImplOpenGL3_RenderDrawData(&data);
    if (kind_ == Kind::OpenGL2) ImGui_ImplOpenGL2_RenderDrawData(&data);
}

void GlRenderer::rebuild_fonts() {
    damage_.forget();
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
