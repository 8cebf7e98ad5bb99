#pragma once
// The editor's parameter setter for CLAP hosts. On the GUI (main) thread it
// applies each change at once and queues the gesture for the host; the audio
// thread (process) or params.flush hands the queue to the host as output
// events. While the host is not processing, each queued event asks the host
// for a flush so the gesture reaches it without audio running; gestures left
// queued when processing stops ask for one from the main thread.

#include <atomic>
#include <vector>

#include "clap/clap_abi.h"
#include "clap/spsc_queue.h"
#include "plugin/param_setter.h"

namespace fw::clap {

class ClapParamSetter final : public ParamSetter {
public:
    // Events a host may fall behind by. Once the queue is nearly full a new
    // gesture is not reported at all (its values still apply), and values
    // stop being queued before they take the room every open gesture keeps
    // for its end: the host never sees a begin without an end.
    static constexpr size_t kQueueCapacity = 1024;

    ClapParamSetter() : queue_(kQueueCapacity) {}

    // Main thread, from plugin.init: the host interfaces to notify.
    void attach(const clap_host* host) noexcept;

    // Main (GUI) thread.
    void begin_edit(Param& param) override;
    void set_normalized(Param& param, double normalized) override;
    void end_edit(Param& param) override;

    // Audio thread, or main thread in an inactive flush: moves queued events
    // into `out`, in order, until the host refuses one.
    void drain(const clap_output_events* out) noexcept;
    // Audio thread, from start/stop_processing.
    void set_processing(bool processing) noexcept;
    // Main thread, from plugin.on_main_thread.
    void on_main_thread() const noexcept;

private:
    struct Pending {
        uint16_t type = 0;
        clap_id param_id = CLAP_INVALID_ID;
        double value = 0.0;
    };

    // False when the queue lacks room for the event plus `keep_free` slots.
    bool queue(const Pending& event, size_t keep_free) noexcept;
    void request_flush() const noexcept;
    void request_callback() const noexcept;

    SpscQueue<Pending> queue_;
    std::atomic<bool> processing_{false};
    // Open gestures whose begin found no room: their end is not sent either.
    std::vector<const Param*> unreported_;
    const clap_host* host_ = nullptr;
    const clap_host_params* host_params_ = nullptr;
    const clap_host_state* host_state_ = nullptr;
};

}  // namespace fw::clap
