#include "vst3/vst3_param_setter.h"

namespace fw {

void Vst3ParamSetter::set_handler(vst3::IComponentHandler* handler) {
    if (handler == handler_) return;
    if (handler) handler->addRef();
    if (handler_) handler_->release();
    handler_ = handler;
}

void Vst3ParamSetter::begin_edit(Param& param) {
    gesture_began(param);
    if (handler_) handler_->beginEdit(param.host_id());
}

// The value changes here, at once, so the audio thread and the editor see it
// even while the host has no handler; the host then records what was set.
void Vst3ParamSetter::set_normalized(Param& param, double normalized) {
    param.set_normalized(normalized);
    if (handler_) handler_->performEdit(param.host_id(), param.normalized());
}

void Vst3ParamSetter::end_edit(Param& param) {
    gesture_ended(param);
    if (handler_) handler_->endEdit(param.host_id());
}

}  // namespace fw
