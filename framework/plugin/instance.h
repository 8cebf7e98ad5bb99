#pragma once
// What every format adapter shares around one plug-in: activation, state
// save/restore, the checks on the order of the host's calls, and the
// audio-thread entry that brings the host's buffers in place and splits its
// blocks at parameter changes.

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "plugin/denormals.h"
#include "plugin/host_audio.h"
#include "plugin/host_faults.h"
#include "plugin/plugin.h"

namespace fw {

class PluginInstance {
public:
    explicit PluginInstance(std::unique_ptr<Plugin> plugin, const PluginInfo& info = plugin_info());
    // Main thread: tells what the host did out of turn that is still untold.
    ~PluginInstance();

    Plugin& plugin() { return *plugin_; }
    ParamSet& params() { return plugin_->params(); }
    const PluginInfo& info() const { return info_; }

    // Main thread. Activation makes room for copies of `max_frames` of the
    // layout's channels, for hosts that share buffers between inputs and
    // outputs. Both are refused while a block is processing.
    bool activate(const BusLayout& layout, float sample_rate, uint32_t max_frames);
    void deactivate() noexcept;
    bool active() const { return active_.load(std::memory_order_relaxed); }
    const BusLayout& layout() const { return layout_; }

    // Audio thread, as the host starts and stops processing an active
    // instance (LV2, which has no such calls, starts with activation).
    bool start_processing() noexcept;
    void stop_processing() noexcept { processing_.store(false, std::memory_order_relaxed); }
    // Audio thread, for a format whose hosts commonly leave the start call
    // out (VST3's setProcessing): an active instance not started starts
    // now, the omission noted, so that such a host still hears it work.
    void start_if_stopped() noexcept;

    // What the host did out of turn; a debug build reports it on stderr.
    const HostFaults& host_faults() const { return faults_; }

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
    // Runs a host block: its main inputs brought onto the outputs (through
    // copies where the host shares buffers), then in pieces split at the
    // events' offsets. `events` has `next_offset()` (kNoEvent when none is
    // left) and `apply_next()`; an event applies before the sample at its
    // offset. False, and nothing touched, when the host calls out of turn:
    // each format answers that its own way.
    static constexpr uint64_t kNoEvent = fw::kNoEvent;
    template <typename Events>
    bool process(const HostAudio& audio, Events& events) noexcept;
    // The checks `process` makes on the host's order of calls, for work a
    // format does before the block: false, and the fault noted, if refused.
    bool may_process() noexcept;
    // One piece of a block already in place.
    template <typename Events>
    void process_split(const ProcessBlock& block, Events& events) noexcept;

private:
    bool refuse(HostFault fault) noexcept {
        faults_.note(fault);
        return false;
    }
    // Main thread: what the audio thread noted, told in debug builds.
    void report_host_faults() noexcept;
    void process_range(const ProcessBlock& block, uint32_t start, uint32_t length) noexcept;
    void restore_if_pending() noexcept;

    std::unique_ptr<Plugin> plugin_;
    const PluginInfo& info_;
    BusLayout layout_{};
    float sample_rate_ = 0.0f;
    std::atomic<bool> active_{false};
    std::atomic<bool> processing_{false};
    std::atomic<bool> in_process_{false};
    std::atomic<bool> restore_pending_{false};
    HostAudioRunner audio_;
    HostFaults faults_;
};

template <typename Events>
bool PluginInstance::process(const HostAudio& audio, Events& events) noexcept {
    if (!may_process()) return false;
    if (in_process_.exchange(true, std::memory_order_acquire)) return refuse(HostFault::kProcessOnTwoThreads);
    audio_.run(*this, audio, events);
    in_process_.store(false, std::memory_order_release);
    return true;
}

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
