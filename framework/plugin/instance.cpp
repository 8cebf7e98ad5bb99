#include "plugin/instance.h"

#include <algorithm>
#include <cstdio>

#include "state/preset_store.h"
#include "state/state_document.h"

namespace fw {

PluginInstance::PluginInstance(std::unique_ptr<Plugin> plugin, const PluginInfo& info)
    : plugin_(std::move(plugin)), info_(info) {}

PluginInstance::~PluginInstance() { report_host_faults(); }

bool PluginInstance::activate(const BusLayout& layout, float sample_rate, uint32_t max_frames) {
    report_host_faults();
    if (in_process_.load(std::memory_order_acquire)) return refuse(HostFault::kActivationDuringProcess);
    // An active instance activated again keeps its copies: no block runs
    // through them while they are made anew.
    if (!active()) audio_.reserve(layout, max_frames);
    layout_ = layout;
    sample_rate_ = sample_rate;
    restore_pending_.store(false, std::memory_order_relaxed);
    if (!plugin_->initialize(layout, sample_rate)) return false;
    plugin_->reset();
    settle_smoothers(params(), sample_rate);
    active_.store(true, std::memory_order_relaxed);
    return true;
}

void PluginInstance::deactivate() noexcept {
    report_host_faults();
    if (in_process_.load(std::memory_order_acquire)) {
        refuse(HostFault::kActivationDuringProcess);
        return;
    }
    processing_.store(false, std::memory_order_relaxed);
    active_.store(false, std::memory_order_relaxed);
}

bool PluginInstance::start_processing() noexcept {
    if (!active()) return refuse(HostFault::kStartWhileInactive);
    processing_.store(true, std::memory_order_relaxed);
    return true;
}

void PluginInstance::start_if_stopped() noexcept {
    if (!active() || processing_.load(std::memory_order_relaxed)) return;
    faults_.note(HostFault::kProcessWhileStopped);
    processing_.store(true, std::memory_order_relaxed);
}

bool PluginInstance::may_process() noexcept {
    if (!active()) return refuse(HostFault::kProcessWhileInactive);
    if (!processing_.load(std::memory_order_relaxed)) return refuse(HostFault::kProcessWhileStopped);
    return true;
}

void PluginInstance::report_host_faults() noexcept {
#ifndef NDEBUG
    faults_.report(stderr, info_.name);
#endif
}

std::optional<std::string> PluginInstance::save_state() const {
    return write_state_document(plugin_->params(), info().version);
}

bool PluginInstance::load_state(std::string_view document) {
    if (!read_state_document(params(), document, {.settle_smoothers = active()})) return false;
    if (active()) restore_pending_.store(true, std::memory_order_release);
    return true;
}

bool PluginInstance::load_factory_preset(size_t index) noexcept {
    if (index >= info().factory_presets.size()) return false;
    const auto entries = params().param_map();
    for (const PresetValue& value : info().factory_presets[index].values) {
        const auto entry = std::ranges::find(entries, value.id, &ParamEntry::id);
        if (entry != entries.end() && entry->in_presets) entry->param->set_plain(entry->param->clamp_plain(value.plain));
    }
    return true;
}

bool PluginInstance::load_preset_file(const std::filesystem::path& file, std::string& error) {
    const UserPreset preset = read_user_preset(file, params());
    error = preset.error;
    return preset.readable() && read_preset_document(params(), preset.document);
}

void PluginInstance::restore_if_pending() noexcept {
    if (!restore_pending_.exchange(false, std::memory_order_acquire)) return;
    plugin_->initialize(layout_, sample_rate_);
    plugin_->reset();
    settle_smoothers(params(), sample_rate_);
}

void PluginInstance::process_range(const ProcessBlock& block, uint32_t start, uint32_t length) noexcept {
    // Channel pointers moved to the range; our layouts have at most two
    // channels a bus, the rest is headroom for hosts that offer more.
    constexpr uint32_t kMaxChannels = 8;
    constexpr uint32_t kMaxAux = 2;
    std::array<float*, kMaxChannels> main{};
    std::array<std::array<float*, kMaxChannels>, kMaxAux> aux_channels{};
    std::array<AudioBuffer, kMaxAux> aux{};

    const auto shift = [&](const AudioBuffer& in, std::array<float*, kMaxChannels>& out) {
        const uint32_t n = in.channel_count < kMaxChannels ? in.channel_count : kMaxChannels;
        for (uint32_t c = 0; c < n; ++c) out[c] = in.channels[c] + start;
        return AudioBuffer{out.data(), n};
    };
    ProcessBlock range;
    range.main = shift(block.main, main);
    const size_t aux_count = block.aux.size() < kMaxAux ? block.aux.size() : kMaxAux;
    for (size_t i = 0; i < aux_count; ++i) aux[i] = shift(block.aux[i], aux_channels[i]);
    range.aux = {aux.data(), aux_count};
    range.frames = length;
    plugin_->process(range);
}

}  // namespace fw
