#include "lv2_host.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <stdexcept>

namespace lv2_test {

World::World() : world_(lilv_world_new()) {
    lilv_world_load_specifications(world_);
    lilv_world_load_plugin_classes(world_);
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, VELTRANO_LV2_BUNDLE "/");
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
}

const LilvPlugin* World::plugin(const char* uri) const {
    LilvNode* node = lilv_new_uri(world_, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    if (plugin == nullptr) throw std::runtime_error("the built bundle holds no " + std::string(uri));
    return plugin;
}

const LilvPort* World::port(std::string_view symbol, const char* uri) const {
    LilvNode* node = lilv_new_string(world_, std::string(symbol).c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin(uri), node);
    lilv_node_free(node);
    return port;
}

Host::Host(double sample_rate, bool with_map, const char* uri) : uri_(uri) {
    const World& world = World::get();
    const LilvPlugin* plugin = world.plugin(uri);
    UridMap& urids = UridMap::instance();
    const LV2_Feature* with[] = {&urids.map_feature, &urids.unmap_feature, nullptr};
    const LV2_Feature* without[] = {nullptr};
    instance_ = lilv_plugin_instantiate(plugin, sample_rate, with_map ? with : without);
    if (instance_ == nullptr) throw std::runtime_error("instantiate failed");

    port_count_ = lilv_plugin_get_num_ports(plugin);
    controls_.assign(port_count_, 0.0f);
    audio_.resize(port_count_);
    is_audio_.assign(port_count_, false);
    LilvNode* audio_class = lilv_new_uri(world.lilv(), LILV_URI_AUDIO_PORT);
    std::vector<float> defaults(port_count_, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    for (uint32_t i = 0; i < port_count_; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        is_audio_[i] = lilv_port_is_a(plugin, port, audio_class);
        if (is_audio_[i]) audio_[i].assign(kMaxFrames, 0.0f);
        controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
        reconnect_index(i);
    }
    lilv_node_free(audio_class);
    display_index_ = index("display");
    chunk_type_ = urids.map(LV2_ATOM__Chunk);
    display_.assign(1024, 0);
    display_room_ = uint32_t(display_.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
    reconnect_index(display_index_);
}

void Host::run(uint32_t frames) {
    auto& sequence = *reinterpret_cast<LV2_Atom_Sequence*>(display_.data());
    sequence.atom = {display_room_, chunk_type_};
    lilv_instance_run(instance_, frames);
}

Host::~Host() {
    if (instance_ == nullptr) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

uint32_t Host::index(std::string_view symbol) const {
    const LilvPort* port = World::get().port(symbol, uri_);
    if (port == nullptr) throw std::runtime_error("no port " + std::string(symbol));
    return lilv_port_get_index(World::get().plugin(uri_), port);
}

void Host::reconnect_index(uint32_t i) {
    void* buffer = is_audio_[i] ? static_cast<void*>(audio_[i].data()) : &controls_[i];
    if (i == display_index_ && !display_.empty()) buffer = display_.data();
    lilv_instance_connect_port(instance_, i, buffer);
}

void Host::disconnect(std::string_view symbol) { lilv_instance_connect_port(instance_, index(symbol), nullptr); }
void Host::share(std::string_view symbol, std::string_view buffer_of) {
    lilv_instance_connect_port(instance_, index(symbol), buffer(buffer_of).data());
}
void Host::reconnect(std::string_view symbol) { reconnect_index(index(symbol)); }

std::vector<std::vector<float>> Host::process(const std::vector<std::vector<float>>& in, uint32_t block) {
    const size_t frames = in[0].size();
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    const char* inputs[] = {"in_l", "in_r"};
    const char* outputs[] = {"out_l", "out_r"};
    for (size_t pos = 0; pos < frames; pos += block) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, frames - pos));
        for (int c = 0; c < 2; ++c) std::copy_n(in[c].begin() + pos, n, buffer(inputs[c]).begin());
        run(n);
        for (int c = 0; c < 2; ++c) std::copy_n(buffer(outputs[c]).begin(), n, out[c].begin() + pos);
    }
    return out;
}

const LV2_State_Interface* Host::state() const {
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
}

std::optional<SavedProperty> Host::save() const {
    std::optional<SavedProperty> saved;
    const auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                          uint32_t flags) {
        *static_cast<std::optional<SavedProperty>*>(handle) =
            SavedProperty{key, std::string(static_cast<const char*>(value), size), type, flags};
        return LV2_STATE_SUCCESS;
    };
    if (state()->save(lilv_instance_get_handle(instance_), store, &saved, LV2_STATE_IS_POD, nullptr) !=
        LV2_STATE_SUCCESS)
        return std::nullopt;
    return saved;
}

LV2_State_Status Host::restore(std::optional<SavedProperty> property) {
    const auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                             uint32_t* flags) -> const void* {
        const auto& p = *static_cast<const std::optional<SavedProperty>*>(handle);
        if (!p || p->key != key) return nullptr;
        *size = p->value.size();
        *type = p->type;
        *flags = p->flags;
        return p->value.data();
    };
    return state()->restore(lilv_instance_get_handle(instance_), retrieve, &property, LV2_STATE_IS_POD, nullptr);
}

std::string Host::document() const {
    const auto saved = save();
    if (!saved || saved->value.empty()) return {};
    return saved->value.substr(0, saved->value.size() - 1);
}

std::vector<std::vector<float>> test_signal(uint32_t rate, double seconds) {
    const size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double since_hit = std::fmod(t, 0.25);
        const double burst = 0.9 * std::exp(-since_hit * 30.0) * std::sin(2 * M_PI * 180.0 * t);
        const double tone = 0.1 * std::sin(2 * M_PI * 440.0 * t);
        out[0][i] = static_cast<float>(burst + tone);
        out[1][i] = static_cast<float>(0.8 * burst - tone);
    }
    return out;
}

}  // namespace lv2_test
