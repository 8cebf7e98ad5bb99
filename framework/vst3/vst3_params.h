#pragma once
// The host's view of the parameter set: declaration order for listing, host
// id for lookup, and the block's parameter-change queues as one event stream
// for the block splitter.

#include <cstdint>
#include <utility>
#include <vector>

#include "plugin/param_lookup.h"
#include "plugin/plugin.h"
#include "vst3/vst3_abi.h"

namespace fw {


// Merges the queues of one block's IParameterChanges into a single stream
// ordered by sample offset, applying each point as a normalized value. Holds
// at most one queue per declared parameter; the storage is reserved up front,
// so the audio thread never allocates.
class Vst3ParamChangeCursor {
public:
    static constexpr uint64_t kNoEvent = UINT64_MAX;

    explicit Vst3ParamChangeCursor(size_t max_queues) { queues_.reserve(max_queues); }

    void start(vst3::IParameterChanges* changes, const ParamLookup& table) noexcept;
    uint64_t next_offset() const noexcept;
    void apply_next() noexcept;

private:
    struct Queue {
        vst3::IParamValueQueue* queue;
        Param* param;
        vst3::int32 point_count;
        vst3::int32 next_point;
        uint64_t offset;  // of the loaded point; kNoEvent when the queue is used up
        double value;
    };
    static void load_point(Queue& queue) noexcept;
    Queue* earliest() noexcept;

    std::vector<Queue> queues_;
};

}  // namespace fw
