#pragma once
// What both format adapters share around one plug-in: activation, state
// save/restore and the audio-thread entry that splits host blocks at
// parameter changes.

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "plugin/denormals.h"
#include "plugin/plugin.h"

namespace fw {

class PluginInstance {
public:
    explicit PluginInstance(std::unique_ptr<Plugin> plugin, const PluginInfo& info = plugin_info());

    Plugin& plugin() { return *plugin_; }
    ParamSet& params() { return plugin_->params(); }
    const PluginInfo& info() const { return info_; }

    // Main thread.
    bool activate(const BusLayout& layout, float sample_rate);
    void deactivate() { active_.store(false, std::memory_order_relaxed); }
    bool active() const { return active_.load(std::memory_order_relaxed); }
    const BusLayout& layout() const { return layout_; }

    std::optional<std::string> save_state() const;
    // Applies a document; an active processor re-initialises at its next block.
    bool load_state(std::string_view document);
    // A preset's values, set without restarting the processor (smoothed
    // values glide as after any edit); false, and nothing changed, when the
    // index or the file holds none, with the reason in `error` for a file.
    // A factory preset allocates nothing and may be set from any thread; a
    // file is read on the main thread only.
    bool load_factory_preset(size_t index) noexcept;
    bool load_preset_file(const std::filesystem::path& file, std::string& error);

    // Audio thread.
    void reset() noexcept { plugin_->reset(); }
    // Runs a host block in pieces split at the events' offsets. `events` has
    // `next_offset()` (kNoEvent when none is left) and `apply_next()`; an
    // event applies before the sample at its offset. Offsets are 32-bit, so
    // the wider kNoEvent is none that a host's event can carry.
    static constexpr uint64_t kNoEvent = UINT64_MAX;
    template <typename Events>
    void process_split(const ProcessBlock& block, Events& events) noexcept;

private:
    void process_range(const ProcessBlock& block, uint32_t start, uint32_t length) noexcept;
    void restore_if_pending() noexcept;

    std::unique_ptr<Plugin> plugin_;
    const PluginInfo& info_;
    BusLayout layout_{};
    float sample_rate_ = 0.0f;
    std::atomic<bool> active_{false};
    std::atomic<bool> restore_pending_{false};
};

template <typename Events>
void PluginInstance::process_split(const ProcessBlock& block, Events& events) noexcept {
    static_assert(std::is_same_v<decltype(events.next_offset()), uint64_t>,
                  "a narrower offset would meet kNoEvent never or too soon");
    ScopedFlushDenormals ftz;
    restore_if_pending();
    uint32_t pos = 0;
    do {
        while (events.next_offset() <= pos) events.apply_next();
        const uint64_t next = events.next_offset();
        const uint32_t end = next < block.frames ? uint32_t(next) : block.frames;
        process_range(block, pos, end - pos);
        pos = end;
    } while (pos < block.frames);
    while (events.next_offset() != kNoEvent) events.apply_next();  // past the end: after the audio
}

}  // namespace fw
