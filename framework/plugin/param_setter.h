#pragma once
// How an editor changes parameters: one gesture is begin, one or more sets,
// end. The format adapter applies the value and tells the host.

#include "params/param.h"

namespace fw {

class ParamSetter {
public:
    virtual ~ParamSetter() = default;
    virtual void begin_edit(Param& param) = 0;
    virtual void set_normalized(Param& param, float normalized) = 0;
    virtual void end_edit(Param& param) = 0;

    // A whole gesture for one value.
    void set_once(Param& param, float normalized) {
        begin_edit(param);
        set_normalized(param, normalized);
        end_edit(param);
    }
};

}  // namespace fw
