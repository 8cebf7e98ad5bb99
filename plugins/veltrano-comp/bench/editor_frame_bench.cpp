// One headless frame of the editor's central area: the gain-reduction graph,
// the meter strip and the control card with all its controls, drawn over a
// history of music-like levels and a few dB of reduction.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>

#include "comp_params.h"
#include "editor/panels.h"
#include "gui/fonts.h"

namespace {

class NullSetter final : public fw::ParamSetter {
public:
    void begin_edit(fw::Param&) override {}
    void set_normalized(fw::Param& p, double n) override { p.set_normalized(n); }
    void end_edit(fw::Param&) override {}
};

veltrano::HistoryRows busy_history() {
    veltrano::HistoryRows rows{};
    for (size_t j = 0; j < veltrano::kHistoryLength; ++j) {
        const float beat = std::sin(float(j) * 0.37f) * 0.5f + 0.5f;
        rows[0][j] = -18.0f + 12.0f * beat;
        rows[1][j] = -20.0f + 8.0f * beat;
        rows[2][j] = -4.0f * beat;
    }
    return rows;
}

void BM_CentralAreaFrame(benchmark::State& state) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DeltaTime = 1.0f / 40.0f;
    io.DisplaySize = {880, 500};
    fw::gui::load_fonts(*io.Fonts);
    unsigned char* pixels;
    int width, height;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    veltrano::CompParams params;
    params.style.set_plain(3.0f);  // FET shows every control of the card
    NullSetter setter;
    const veltrano::HistoryRows history = busy_history();
    const veltrano::MeterReadings meters{-9.5f, -13.0f, -3.2f};
    io.MousePos = {200, 120};
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 36});
        ImGui::SetNextWindowSize({880, 440});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::PopStyleVar();
        veltrano::editor::draw_central({meters, history}, params, setter);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_CentralAreaFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
