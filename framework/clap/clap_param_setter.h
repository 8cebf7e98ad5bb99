#pragma once
// The editor's parameter setter for CLAP hosts. On the GUI (main) thread it
// applies each change at once and queues the gesture for the host; the audio
// thread (process) or params.flush hands the queue to the host as output
// events. While the host is not processing, each queued event asks the host
// for a flush so the gesture reaches it without audio running.

#include <atomic>

#include "clap/clap_abi.h"
#include "clap/spsc_queue.h"
#include "plugin/param_setter.h"

namespace fw::clap {

class ClapParamSetter final : public ParamSetter {
public:
    // Gestures a host may fall behind by before the oldest ones are dropped
    // (the values themselves are applied regardless).
    static constexpr size_t kQueueCapacity = 1024;

    ClapParamSetter() : queue_(kQueueCapacity) {}

    // Main thread, from plugin.init: the host interfaces to notify.
    void attach(const clap_host* host) noexcept;

    // Main (GUI) thread.
    void begin_edit(Param& param) override;
    void set_normalized(Param& param, float normalized) override;
    void end_edit(Param& param) override;

    // Audio thread, or main thread in an inactive flush: moves queued events
    // into `out`, in order, until the host refuses one.
    void drain(const clap_output_events* out) noexcept;
    // Audio thread, from start/stop_processing.
    void set_processing(bool processing) noexcept;

private:
    struct Pending {
        uint16_t type = 0;
        clap_id param_id = CLAP_INVALID_ID;
        double value = 0.0;
    };

    void queue(const Pending& event) noexcept;
    void request_flush() const noexcept;

    SpscQueue<Pending> queue_;
    std::atomic<bool> processing_{false};
    const clap_host* host_ = nullptr;
    const clap_host_params* host_params_ = nullptr;
    const clap_host_state* host_state_ = nullptr;
};

}  // namespace fw::clap
