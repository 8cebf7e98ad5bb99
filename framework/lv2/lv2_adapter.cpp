#include "lv2/lv2_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <lv2/atom/util.h>

#include "lv2/lv2_features.h"
#include "plugin/guarded.h"

namespace fw::lv2 {
namespace {

// A block's parameter changes all arrive before the block in LV2.
struct NoEvents {
    auto next_offset() const { return PluginInstance::kNoEvent; }
    void apply_next() {}
};

}  // namespace

Lv2Adapter::Lv2Adapter(Variant variant, double sample_rate, const LV2_Feature* const* features)
    : instance_(create_plugin()), layout_(lv2_layout(instance_.info(), variant)),
      ports_(port_map(instance_.info(), instance_.params(), variant)),
      sample_rate_(static_cast<float>(sample_rate)), editor_(instance_.plugin().create_editor()),
      main_in_(ports_.main_channels, nullptr), sidechain_in_(ports_.sidechain_channels, nullptr),
      main_out_(ports_.main_channels, nullptr), controls_(ports_.param_count, nullptr),
      last_control_(ports_.param_count, std::numeric_limits<float>::quiet_NaN()) {
    const auto map = static_cast<const LV2_URID_Map*>(find_feature(features, LV2_URID__map));
    if (map != nullptr && map->map != nullptr) {
        state_key_ = map->map(map->handle, state_key_uri(instance_.info()).c_str());
        string_type_ = map->map(map->handle, LV2_ATOM__String);
        sequence_type_ = map->map(map->handle, LV2_ATOM__Sequence);
        chunk_type_ = map->map(map->handle, LV2_ATOM__Chunk);
    }
}

void Lv2Adapter::connect_port(uint32_t index, void* data) noexcept {
    const auto in = static_cast<const float*>(data);
    const auto out = static_cast<float*>(data);
    if (index < ports_.main_out(0))
        main_in_[index - ports_.main_in(0)] = in;
    else if (index < ports_.sidechain_in(0))
        main_out_[index - ports_.main_out(0)] = out;
    else if (index < ports_.latency())
        sidechain_in_[index - ports_.sidechain_in(0)] = in;
    else if (index == ports_.latency())
        latency_ = out;
    else if (index < ports_.display())
        controls_[index - ports_.param(0)] = in;
    else if (index == ports_.display())
        display_ = static_cast<LV2_Atom_Sequence*>(data);
}

void Lv2Adapter::activate() noexcept {
    activated_ = true;
    apply_control_ports();
    // On failure it stays inactive: runs then play silence.
    if (!guarded(
            [&] {
                return instance_.activate(layout_, sample_rate_, kCopyFrames) && instance_.start_processing();
            },
            false))
        return;
    // Values the host sets before the first run hold from its first sample
    // on, as in the other formats, instead of gliding there from the
    // defaults: hosts such as ffmpeg set the ports after activating.
    request_settle(instance_.params());
}

void Lv2Adapter::apply_control_ports() noexcept {
    const auto entries = instance_.params().param_map();
    for (uint32_t i = 0; i < ports_.param_count; ++i) {
        if (controls_[i] == nullptr) continue;
        const float value = *controls_[i];
        // Exact comparison on purpose: the port moved or it did not.
        if (std::isnan(value) || value == last_control_[i]) continue;
        last_control_[i] = value;
        entries[i].param->set_plain(value);
    }
}

void Lv2Adapter::silence_outputs(uint32_t frames) noexcept {
    for (float* out : main_out_)
        if (out != nullptr) std::fill_n(out, frames, 0.0f);
}

void Lv2Adapter::run(uint32_t frames) noexcept {
    run_audio(frames);
    write_display_port();
}

void Lv2Adapter::write_display_port() noexcept {
    if (display_ == nullptr || sequence_type_ == 0) return;
    // The host hands the room it has as the sequence's size.
    const uint32_t room = display_->atom.size;
    if (room < sizeof(LV2_Atom_Sequence_Body)) return;
    display_->atom = {sizeof(LV2_Atom_Sequence_Body), sequence_type_};
    display_->body = {0, 0};  // time stamps in frames
    const uint32_t event_room = room - sizeof(LV2_Atom_Sequence_Body);
    if (!instance_.active() || event_room < sizeof(LV2_Atom_Event)) return;
    // Events are padded to 8 bytes, and the padding must fit too.
    const uint32_t record_room = (event_room - sizeof(LV2_Atom_Event)) & ~7u;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(display_ + 1);
    const size_t size = instance_.plugin().write_display_record({reinterpret_cast<std::byte*>(event + 1), record_room});
    if (size == 0) return;
    event->time.frames = 0;
    event->body = {static_cast<uint32_t>(size), chunk_type_};
    display_->atom.size += sizeof(LV2_Atom_Event) + lv2_atom_pad_size(static_cast<uint32_t>(size));
}

void Lv2Adapter::run_audio(uint32_t frames) noexcept {
    if (latency_ != nullptr) *latency_ = 0.0f;
    apply_control_ports();
    if (!instance_.active()) {
        silence_outputs(frames);
        return;
    }
    if (std::ranges::find(main_out_, nullptr) != main_out_.end()) return;  // nowhere to play to
    // The sidechain counts as connected up to its first missing channel; a
    // one-channel sidechain feeds both detector inputs.
    const auto connected = std::ranges::find(sidechain_in_, nullptr) - sidechain_in_.begin();
    const HostAudio audio{.main_in = {main_in_.data(), ports_.main_channels},
                          .main_out = main_out_.data(),
                          .main_out_count = ports_.main_channels,
                          .sidechain = {sidechain_in_.data(), static_cast<uint32_t>(connected)},
                          .frames = frames};
    NoEvents events;
    if (!instance_.process(audio, events)) silence_outputs(frames);
}

LV2_State_Status Lv2Adapter::save(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept {
    if (state_key_ == 0) return LV2_STATE_ERR_NO_FEATURE;
    // While inactive nothing runs, so the ports as they stand are the
    // settings to save (hosts set them and save before any run); while
    // active each run applies them, and reading them here could meet the
    // host writing them for the next run.
    if (!activated_) apply_control_ports();
    const auto document = guarded([&] { return instance_.save_state(); }, std::nullopt);
    if (!document) return LV2_STATE_ERR_UNKNOWN;
    // An atom:String's size counts its terminating NUL.
    return store(handle, state_key_, document->c_str(), document->size() + 1, string_type_,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Adapter::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept {
    if (state_key_ == 0) return LV2_STATE_ERR_NO_FEATURE;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const auto value = static_cast<const char*>(retrieve(handle, state_key_, &size, &type, &flags));
    if (value == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != string_type_) return LV2_STATE_ERR_BAD_TYPE;
    std::string_view document(value, size);
    if (!document.empty() && document.back() == '\0') document.remove_suffix(1);
    return guarded([&] { return instance_.load_state(document); }, false) ? LV2_STATE_SUCCESS
                                                                           : LV2_STATE_ERR_UNKNOWN;
}

namespace {

Lv2Adapter& from(LV2_Handle handle) { return *static_cast<Lv2Adapter*>(handle); }

const LV2_State_Interface kStateInterface = {
    .save = [](LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
               const LV2_Feature* const*) { return from(instance).save(store, handle); },
    .restore = [](LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                  const LV2_Feature* const*) { return from(instance).restore(retrieve, handle); },
};

// The descriptors' URIs live as long as the library.
const char* descriptor_uri(Variant variant) {
    static const std::string uris[] = {plugin_uri(plugin_info(), Variant::WithSidechain),
                                       plugin_uri(plugin_info(), Variant::NoSidechain)};
    return uris[size_t(variant)].c_str();
}

constexpr LV2_Descriptor descriptor(const char* uri) {
    return {
        .URI = uri,
        .instantiate = [](const LV2_Descriptor* descriptor, double sample_rate, const char*,
                          const LV2_Feature* const* features) -> LV2_Handle {
            if (!(sample_rate > 0.0) || !std::isfinite(sample_rate)) return nullptr;
            return guarded(
                [&]() -> LV2_Handle {
                    const auto variant = variant_of_uri(plugin_info(), descriptor->URI);
                    return variant ? new Lv2Adapter(*variant, sample_rate, features) : nullptr;
                },
                nullptr);
        },
        .connect_port = [](LV2_Handle h, uint32_t port, void* data) { from(h).connect_port(port, data); },
        .activate = [](LV2_Handle h) { from(h).activate(); },
        .run = [](LV2_Handle h, uint32_t frames) { from(h).run(frames); },
        .deactivate = [](LV2_Handle h) { from(h).deactivate(); },
        .cleanup = [](LV2_Handle h) { delete &from(h); },
        .extension_data = [](const char* uri) -> const void* {
            return std::strcmp(uri, LV2_STATE__interface) == 0 ? &kStateInterface : nullptr;
        },
    };
}

}  // namespace

const LV2_Descriptor kDescriptors[2] = {descriptor(descriptor_uri(Variant::WithSidechain)),
                                        descriptor(descriptor_uri(Variant::NoSidechain))};

}  // namespace fw::lv2
