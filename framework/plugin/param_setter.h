#pragma once
// How an editor changes parameters: one gesture is begin, one or more sets,
// end. The format adapter applies the value and tells the host.
//
// The setter also remembers which gestures are open, because the editor's
// own record of a drag goes with its window: when the window closes mid-drag,
// the adapter ends what is still open so the host never keeps a begin
// without its end.

#include <algorithm>
#include <vector>

#include "params/param.h"

namespace fw {

class ParamSetter {
public:
    virtual ~ParamSetter() = default;
    virtual void begin_edit(Param& param) = 0;
    virtual void set_normalized(Param& param, double normalized) = 0;
    virtual void end_edit(Param& param) = 0;

    // A whole gesture for one value.
    void set_once(Param& param, double normalized) {
        begin_edit(param);
        set_normalized(param, normalized);
        end_edit(param);
    }

    // Ends every open gesture, newest first. GUI thread, before the editor's
    // window goes.
    void end_open_gestures() {
        const std::vector<Param*> open = std::move(open_);
        open_.clear();
        for (auto it = open.rbegin(); it != open.rend(); ++it) end_edit(**it);
    }

protected:
    // Setters that track their gestures call these from begin_edit and end_edit.
    void gesture_began(Param& param) { open_.push_back(&param); }
    void gesture_ended(Param& param) {
        if (const auto found = std::ranges::find(open_, &param); found != open_.end()) open_.erase(found);
    }
    size_t open_gesture_count() const { return open_.size(); }

private:
    std::vector<Param*> open_;
};

}  // namespace fw
