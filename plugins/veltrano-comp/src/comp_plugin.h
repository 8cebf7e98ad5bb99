#pragma once
// The per-instance compressor: owns the parameters, the published meters and
// history, and the engine's signal state, and runs the block loop.

#include <atomic>
#include <limits>
#include <memory>

#include "comp_params.h"
#include "dsp/engine_types.h"
#include "dsp/fast_engine.h"
#include "history.h"
#include "params/smoothed_run.h"
#include "plugin/plugin.h"

namespace veltrano {

// Which engine the block loop runs: the fast one, or the exact reference
// engine that defines the product's sound and that tests compare against.
enum class Engine : uint8_t { fast, reference };

class CompPlugin : public fw::Plugin {
public:
    CompPlugin();

    std::shared_ptr<CompParams> params_handle = std::make_shared<CompParams>();
    std::shared_ptr<GrHistory> history = std::make_shared<GrHistory>();
    std::shared_ptr<Meters> meters = std::make_shared<Meters>();
    std::atomic<float> sample_rate{44100.0f};
    DspState dsp;
    Engine engine = Engine::fast;

    fw::ParamSet& params() override { return *params_handle; }
    bool initialize(const fw::BusLayout& layout, float rate) override;
    void reset() override;
    void process(const fw::ProcessBlock& block) noexcept override;
    // The meters and history for an editor that runs apart from the processor.
    size_t write_display_record(std::span<std::byte> out) noexcept override {
        return veltrano::write_display_record(*history, *meters, display_sent_, out);
    }
    void apply_display_record(std::span<const std::byte> record) override {
        veltrano::apply_display_record(*history, *meters, record);
    }

private:
    // The block's settings, and the smoothers' targets: read again only
    // when a parameter or the rate changed since the last block.
    const BlockSettings& settings_for_block(float fs);

    // The block's settings, filled in place: what the last block computed
    // from values that did not move since stays. A NaN rate makes the first
    // block compute everything.
    BlockSettings settings_{.sample_rate = std::numeric_limits<float>::quiet_NaN()};
    uint32_t settings_changes_ = 0;  // the parameters' change count they were read at
    bool bypass_ = false, sidechain_selected_ = false;
    // The four smoothed settings' values for one engine run.
    fw::SmoothedRun<kFastRunCapacity> thresh_run_, ratio_run_, makeup_run_, mix_run_;
    uint64_t display_sent_ = 0;  // history points already in a display record
    std::unique_ptr<FastEngineScratch> fast_scratch_ = std::make_unique<FastEngineScratch>();
};

static_assert(sizeof(DisplayRecord) <= fw::kMaxDisplayRecordBytes);

}  // namespace veltrano
