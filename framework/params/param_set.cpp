#include "params/param_set.h"

namespace fw {

template <typename Fn>
static void for_each_smoothed(const ParamSet& params, Fn&& fn) {
    for (const auto& entry : params.param_map())
        if (entry.param->kind() == ParamKind::Float) {
            auto& p = static_cast<FloatParam&>(*entry.param);
            if (p.smoothed()) fn(p);
        }
}

void settle_smoothers(const ParamSet& params, float sample_rate) {
    for_each_smoothed(params, [&](FloatParam& p) { p.settle(sample_rate); });
}

void request_settle(const ParamSet& params) {
    for_each_smoothed(params, [](FloatParam& p) { p.request_settle(); });
}

}  // namespace fw
