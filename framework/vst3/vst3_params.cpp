#include "vst3/vst3_params.h"

#include <algorithm>

namespace fw {

void Vst3ParamChangeCursor::start(vst3::IParameterChanges* changes, const ParamLookup& table) noexcept {
    queues_.clear();
    if (!changes) return;
    const vst3::int32 count = changes->getParameterCount();
    for (vst3::int32 i = 0; i < count && queues_.size() < queues_.capacity(); ++i) {
        vst3::IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        Param* param = table.find(queue->getParameterId());
        if (!param) continue;
        Queue entry{queue, param, queue->getPointCount(), 0, kNoEvent, 0.0};
        load_point(entry);
        if (entry.offset != kNoEvent) queues_.push_back(entry);
    }
}

void Vst3ParamChangeCursor::load_point(Queue& q) noexcept {
    q.offset = kNoEvent;
    if (q.next_point >= q.point_count) return;
    vst3::int32 offset = 0;
    double value = 0.0;
    if (q.queue->getPoint(q.next_point++, offset, value) != vst3::kResultOk) {
        q.next_point = q.point_count;  // a queue that cannot be read ends here
        return;
    }
    q.offset = offset > 0 ? static_cast<uint32_t>(offset) : 0u;
    q.value = value;
}

Vst3ParamChangeCursor::Queue* Vst3ParamChangeCursor::earliest() noexcept {
    Queue* best = nullptr;
    for (auto& q : queues_)
        if (q.offset != kNoEvent && (!best || q.offset < best->offset)) best = &q;
    return best;
}

uint64_t Vst3ParamChangeCursor::next_offset() const noexcept {
    uint64_t next = kNoEvent;
    for (const auto& q : queues_) next = std::min(next, q.offset);
    return next;
}

void Vst3ParamChangeCursor::apply_next() noexcept {
    Queue* q = earliest();
    if (!q) return;
    q->param->set_normalized(q->value);
    load_point(*q);
}

}  // namespace fw
