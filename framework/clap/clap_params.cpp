#include "clap/clap_params.h"

#include "params/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace fw::clap {
namespace {

bool is_param_event(const clap_event_header& event) {
    return event.space_id == CLAP_CORE_EVENT_SPACE_ID &&
           ((event.type == CLAP_EVENT_PARAM_VALUE && event.size >= sizeof(clap_event_param_value)) ||
            (event.type == CLAP_EVENT_PARAM_MOD && event.size >= sizeof(clap_event_param_mod)));
}

}  // namespace

bool is_stepped(const Param& param) { return param.step_count() > 0; }

double clap_value(const Param& param) { return is_stepped(param) ? param.plain() : param.normalized(); }

double clap_default(const Param& param) {
    return is_stepped(param) ? param.default_plain() : param.default_normalized();
}

// A stepped value is read on the index scale by the parameter's own rule (a
// switch above 0.5 is on, an enum takes the nearest index, halves going up),
// so both formats switch at the same point; the index's normalized value
// converts back to that index exactly.
double normalized_from_clap(const Param& param, double value) {
    if (std::isnan(value)) return NAN;
    if (!is_stepped(param)) return std::clamp(value, 0.0, 1.0);
    return double(param.clamp_plain(value)) / param.step_count();
}

float normalized_offset_from_clap(const Param& param, double amount) {
    if (!std::isfinite(amount)) return 0.0f;
    const double steps = is_stepped(param) ? param.step_count() : 1.0;
    return static_cast<float>(std::clamp(amount / steps, -1.0, 1.0));
}

void fill_param_info(const ParamEntry& entry, clap_param_info& info) {
    const Param& param = *entry.param;
    info = {};
    info.id = param.host_id();
    info.flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
    if (is_stepped(param)) info.flags |= CLAP_PARAM_IS_STEPPED;
    info.cookie = nullptr;
    copy_utf8(param.name(), info.name, sizeof info.name);
    copy_utf8(entry.group, info.module, sizeof info.module);
    info.min_value = 0.0;
    info.max_value = is_stepped(param) ? param.step_count() : 1.0;
    info.default_value = clap_default(param);
}

bool value_to_text(const Param& param, double value, char* out, uint32_t capacity) {
    const double normalized = normalized_from_clap(param, value);
    if (out == nullptr || capacity == 0 || std::isnan(normalized)) return false;
    copy_utf8(param.format_with_unit(param.to_plain(normalized)), out, capacity);
    return true;
}

bool text_to_value(const Param& param, const char* text, double& value) {
    if (text == nullptr) return false;
    const auto plain = param.parse(text);
    if (!plain) return false;
    value = is_stepped(param) ? param.clamp_plain(*plain) : param.to_normalized(*plain);
    return true;
}

void apply_param_event(const ParamLookup& params, const clap_event_header& event) noexcept {
    if (!is_param_event(event)) return;
    if (event.type == CLAP_EVENT_PARAM_VALUE) {
        const auto& change = reinterpret_cast<const clap_event_param_value&>(event);
        if (Param* param = params.find(change.param_id))
            param->set_normalized(normalized_from_clap(*param, change.value));
        return;
    }
    const auto& mod = reinterpret_cast<const clap_event_param_mod&>(event);
    // Modulation is declared global only; a per-note amount has no voice here.
    if (mod.note_id >= 0) return;
    if (Param* param = params.find(mod.param_id)) param->set_modulation(normalized_offset_from_clap(*param, mod.amount));
}

void apply_all_events(const ParamLookup& params, const clap_input_events* in) noexcept {
    if (in == nullptr || in->size == nullptr || in->get == nullptr) return;
    const uint32_t count = in->size(in);
    for (uint32_t i = 0; i < count; ++i)
        if (const clap_event_header* event = in->get(in, i)) apply_param_event(params, *event);
}

BlockEvents::BlockEvents(const ParamLookup& params, const clap_input_events* in) noexcept
    : params_(params),
      in_(in != nullptr && in->size != nullptr && in->get != nullptr ? in : nullptr),
      count_(in_ != nullptr ? in_->size(in_) : 0) {}

// The event found is kept for apply_next, so each is fetched from the host once.
uint64_t BlockEvents::next_offset() noexcept {
    if (next_ != nullptr) return next_->time;
    for (; index_ < count_; ++index_) {
        const clap_event_header* event = in_->get(in_, index_);
        if (event != nullptr && is_param_event(*event)) {
            next_ = event;
            return event->time;
        }
    }
    return PluginInstance::kNoEvent;
}

void BlockEvents::apply_next() noexcept {
    if (next_offset() == PluginInstance::kNoEvent) return;
    apply_param_event(params_, *next_);
    next_ = nullptr;
    ++index_;
}

}  // namespace fw::clap
