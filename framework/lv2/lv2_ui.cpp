#include "lv2/lv2_ui.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>

#include "lv2/lv2_adapter.h"
#include "lv2/lv2_features.h"
#include "plugin/guarded.h"

namespace fw::lv2 {

Lv2UiSetter::Lv2UiSetter(const ParamSet& params, const PortMap& ports, LV2UI_Write_Function write,
                         LV2UI_Controller controller, const LV2UI_Touch* touch)
    : ports_(ports), write_(write), controller_(controller), touch_(touch) {
    for (const ParamEntry& entry : params.param_map()) order_.push_back(entry.param);
}

std::optional<uint32_t> Lv2UiSetter::port_of(const Param& param) const {
    for (uint32_t i = 0; i < order_.size(); ++i)
        if (order_[i] == &param) return ports_.param(i);
    return std::nullopt;
}

void Lv2UiSetter::begin_edit(Param& param) {
    gesture_began(param);
    if (const auto port = port_of(param); port && touch_ != nullptr && touch_->touch != nullptr)
        touch_->touch(touch_->handle, *port, true);
}

void Lv2UiSetter::set_normalized(Param& param, double normalized) {
    param.set_normalized(normalized);
    const float plain = param.plain();
    if (const auto port = port_of(param); port && write_ != nullptr)
        write_(controller_, *port, sizeof(float), 0, &plain);
}

void Lv2UiSetter::end_edit(Param& param) {
    gesture_ended(param);
    if (const auto port = port_of(param); port && touch_ != nullptr && touch_->touch != nullptr)
        touch_->touch(touch_->handle, *port, false);
}

Lv2Ui::Lv2Ui(Variant variant, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
             const LV2_Feature* const* features) {
    attach_editor(static_cast<Lv2Adapter*>(const_cast<void*>(find_feature(features, LV2_INSTANCE_ACCESS_URI))));
    ports_ = port_map(plugin_info(), *params_, variant);
    host_resize_ = static_cast<const LV2UI_Resize*>(find_feature(features, LV2_UI__resize));
    const auto map = static_cast<const LV2_URID_Map*>(find_feature(features, LV2_URID__map));
    if (map != nullptr && map->map != nullptr) {
        event_transfer_ = map->map(map->handle, LV2_ATOM__eventTransfer);
        chunk_type_ = map->map(map->handle, LV2_ATOM__Chunk);
    }
    setter_ = std::make_unique<Lv2UiSetter>(*params_, ports_, write, controller,
                                            static_cast<const LV2UI_Touch*>(find_feature(features, LV2_UI__touch)));
    open_window(reinterpret_cast<uintptr_t>(find_feature(features, LV2_UI__parent)));
    *widget = reinterpret_cast<LV2UI_Widget>(window_->native_window());
}

void Lv2Ui::attach_editor(Lv2Adapter* dsp) {
    if (dsp != nullptr) {
        params_ = &dsp->instance().params();
        editor_ = dsp->editor();
    } else {
        mirror_ = create_plugin();
        params_ = &mirror_->params();
        mirror_editor_ = mirror_->create_editor();
        editor_ = mirror_editor_.get();
    }
    if (editor_ == nullptr) throw std::runtime_error("no editor");
}

bool Lv2Ui::tell_host_size(WindowSize pixels) const {
    return host_resize_ != nullptr && host_resize_->ui_resize != nullptr &&
           host_resize_->ui_resize(host_resize_->handle, int(pixels.width), int(pixels.height)) == 0;
}

void Lv2Ui::open_window(uintptr_t parent) {
    window_ = std::make_unique<gui::EditorHost>(*editor_, *setter_, std::string(plugin_info().name));
    window_->request_host_resize = [this](WindowSize pixels) { return tell_host_size(pixels); };
    if (!window_->create(parent)) throw std::runtime_error("no window");
    // An embedded X11 editor shows itself: LV2 has no show call for it.
    window_->show();
    tell_host_size(window_->get_size());
    window_->draw_frame();
}

Lv2Ui::~Lv2Ui() {
    // A drag cut short by the closing window still ends for the host.
    if (setter_) setter_->end_open_gestures();
    window_.reset();
}

void Lv2Ui::port_event(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    // The DSP instance's own editor already shows what its ports said.
    if (!mirror_ || buffer == nullptr) return;
    if (port == ports_.display()) {
        if (format != 0 && format == event_transfer_) apply_display_event(size, buffer);
        return;
    }
    if (format != 0 || size != sizeof(float) || port < ports_.param(0) || port >= ports_.display()) return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    if (!std::isnan(value)) params_->param_map()[port - ports_.param(0)].param->set_plain(value);
}

void Lv2Ui::apply_display_event(uint32_t size, const void* buffer) {
    if (size < sizeof(LV2_Atom)) return;
    LV2_Atom atom;
    std::memcpy(&atom, buffer, sizeof atom);
    if (atom.type != chunk_type_ || atom.size > size - sizeof(LV2_Atom)) return;
    mirror_->apply_display_record({static_cast<const std::byte*>(buffer) + sizeof(LV2_Atom), atom.size});
}

int Lv2Ui::idle() {
    window_->on_timer();
    return 0;
}

int Lv2Ui::resize(int width, int height) {
    if (width <= 0 || height <= 0) return 1;
    return window_->set_size({uint32_t(width), uint32_t(height)}) && window_->draw_frame() ? 0 : 1;
}

namespace {

Lv2Ui& ui_of(LV2UI_Handle handle) { return *static_cast<Lv2Ui*>(handle); }

const LV2UI_Idle_Interface kIdle = {
    .idle = [](LV2UI_Handle ui) { return guarded([&] { return ui_of(ui).idle(); }, 1); },
};

const LV2UI_Resize kResize = {
    .handle = nullptr,
    .ui_resize = [](LV2UI_Feature_Handle ui, int width, int height) {
        return guarded([&] { return ui_of(ui).resize(width, height); }, 1);
    },
};

const std::string& ui_descriptor_uri() {
    static const std::string uri = ui_uri(plugin_info());
    return uri;
}

}  // namespace

const LV2UI_Descriptor kUiDescriptor = {
    .URI = ui_descriptor_uri().c_str(),
    .instantiate = [](const LV2UI_Descriptor*, const char* plugin_uri, const char*, LV2UI_Write_Function write,
                      LV2UI_Controller controller, LV2UI_Widget* widget,
                      const LV2_Feature* const* features) -> LV2UI_Handle {
        if (widget == nullptr || plugin_uri == nullptr) return nullptr;
        return guarded(
            [&]() -> LV2UI_Handle {
                const auto variant = variant_of_uri(plugin_info(), plugin_uri);
                return variant ? new Lv2Ui(*variant, write, controller, widget, features) : nullptr;
            },
            nullptr);
    },
    .cleanup = [](LV2UI_Handle ui) { delete &ui_of(ui); },
    .port_event = [](LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        guarded([&] { ui_of(ui).port_event(port, size, format, buffer); });
    },
    .extension_data = [](const char* uri) -> const void* {
        if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
        if (std::strcmp(uri, LV2_UI__resize) == 0) return &kResize;
        return nullptr;
    },
};

}  // namespace fw::lv2
