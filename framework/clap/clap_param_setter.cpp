#include "clap/clap_param_setter.h"

#include <algorithm>

#include "clap/clap_params.h"

namespace fw::clap {
namespace {

clap_event_header header_of(uint16_t type, uint32_t size) {
    return {.size = size, .time = 0, .space_id = CLAP_CORE_EVENT_SPACE_ID, .type = type, .flags = 0};
}

// Pushes one queued event; false when the host's list is full.
template <typename Pending>
bool push_event(const clap_output_events* out, const Pending& pending) {
    if (pending.type == CLAP_EVENT_PARAM_VALUE) {
        const clap_event_param_value event{
            .header = header_of(pending.type, sizeof(clap_event_param_value)),
            .param_id = pending.param_id,
            .cookie = nullptr,
            .note_id = -1,
            .port_index = -1,
            .channel = -1,
            .key = -1,
            .value = pending.value,
        };
        return out->try_push(out, &event.header);
    }
    const clap_event_param_gesture event{
        .header = header_of(pending.type, sizeof(clap_event_param_gesture)),
        .param_id = pending.param_id,
    };
    return out->try_push(out, &event.header);
}

}  // namespace

void ClapParamSetter::attach(const clap_host* host) noexcept {
    host_ = host;
    if (host == nullptr || host->get_extension == nullptr) return;
    host_params_ = static_cast<const clap_host_params*>(host->get_extension(host, CLAP_EXT_PARAMS));
    host_state_ = static_cast<const clap_host_state*>(host->get_extension(host, CLAP_EXT_STATE));
}

// Room is kept for the end of every open gesture: a begin needs room for
// its own end besides, a value leaves that room alone, an end may use it.
void ClapParamSetter::begin_edit(Param& param) {
    const bool reported = queue({.type = CLAP_EVENT_PARAM_GESTURE_BEGIN, .param_id = param.host_id()},
                                open_gesture_count() + 1);
    if (!reported) unreported_.push_back(&param);
    gesture_began(param);
}

void ClapParamSetter::set_normalized(Param& param, double normalized) {
    param.set_normalized(normalized);
    queue({.type = CLAP_EVENT_PARAM_VALUE, .param_id = param.host_id(), .value = clap_value(param)},
          open_gesture_count());
}

void ClapParamSetter::end_edit(Param& param) {
    gesture_ended(param);
    if (const auto found = std::ranges::find(unreported_, &param); found != unreported_.end())
        unreported_.erase(found);
    else
        queue({.type = CLAP_EVENT_PARAM_GESTURE_END, .param_id = param.host_id()}, 0);
    // The project now differs from what the host saved.
    if (host_state_ != nullptr && host_state_->mark_dirty != nullptr) host_state_->mark_dirty(host_);
}

bool ClapParamSetter::queue(const Pending& event, size_t keep_free) noexcept {
    if (!queue_.push(event, keep_free)) return false;
    if (!processing_.load(std::memory_order_acquire)) request_flush();
    return true;
}

// Main thread only: hosts may not be asked for a flush from the audio thread.
void ClapParamSetter::request_flush() const noexcept {
    if (host_params_ != nullptr && host_params_->request_flush != nullptr) host_params_->request_flush(host_);
}

void ClapParamSetter::request_callback() const noexcept {
    if (host_ != nullptr && host_->request_callback != nullptr) host_->request_callback(host_);
}

void ClapParamSetter::set_processing(bool processing) noexcept {
    processing_.store(processing, std::memory_order_release);
    // Gestures queued for a block that will not come now need a flush, which
    // the main thread asks for.
    if (!processing && !queue_.empty()) request_callback();
}

void ClapParamSetter::on_main_thread() const noexcept {
    if (!processing_.load(std::memory_order_acquire) && !queue_.empty()) request_flush();
}

void ClapParamSetter::drain(const clap_output_events* out) noexcept {
    if (out == nullptr || out->try_push == nullptr) return;
    while (const Pending* pending = queue_.front()) {
        if (!push_event(out, *pending)) return;  // the rest waits for the next block
        queue_.pop();
    }
}

}  // namespace fw::clap
