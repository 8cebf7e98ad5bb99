#pragma once
// Edit gestures from the editor, reported to the VST3 host through its
// component handler. GUI thread only.

#include "plugin/param_setter.h"
#include "vst3/vst3_abi.h"

namespace fw {

class Vst3ParamSetter final : public ParamSetter {
public:
    Vst3ParamSetter() = default;
    ~Vst3ParamSetter() override { set_handler(nullptr); }
    Vst3ParamSetter(const Vst3ParamSetter&) = delete;
    Vst3ParamSetter& operator=(const Vst3ParamSetter&) = delete;

    // Holds a reference on the handler until it is replaced.
    void set_handler(vst3::IComponentHandler* handler);
    vst3::IComponentHandler* handler() const { return handler_; }

    void begin_edit(Param& param) override;
    void set_normalized(Param& param, double normalized) override;
    void end_edit(Param& param) override;

private:
    vst3::IComponentHandler* handler_ = nullptr;
};

}  // namespace fw
