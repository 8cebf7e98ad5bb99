// The library through `clap_entry`: descriptor, parameters, the processed
// scenario with its mid-block automation, and the state round trip.

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "checks.h"
#include "clap/clap_abi.h"
#include "scenario.h"

namespace cross_check {

namespace {

const clap_host_t kHost{
    CLAP_VERSION, nullptr, "veltrano cross check", "Veltrano", nullptr, "1.0",
    [](const clap_host_t*, const char*) -> const void* { return nullptr; },
    [](const clap_host_t*) {}, [](const clap_host_t*) {}, [](const clap_host_t*) {}};

class Events {
public:
    Events() : list_{this, &size_of, &get_at} {}
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;
    void value(uint32_t time, std::string_view id, double value) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = host_id_of(id);
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events_.push_back(e);
    }
    const clap_input_events_t* list() const { return &list_; }

private:
    static uint32_t size_of(const clap_input_events_t* l) {
        return uint32_t(static_cast<const Events*>(l->ctx)->events_.size());
    }
    static const clap_event_header_t* get_at(const clap_input_events_t* l, uint32_t i) {
        return &static_cast<const Events*>(l->ctx)->events_[i].header;
    }
    std::vector<clap_event_param_value_t> events_;
    clap_input_events_t list_;
};

const clap_output_events_t kDiscard{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

class Instance {
public:
    Instance(const clap_plugin_factory_t& factory, const char* id) : plugin_(factory.create_plugin(&factory, &kHost, id)) {
        ready_ = plugin_ != nullptr && plugin_->init(plugin_);
        if (!ready_) return;
        params = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        ready_ = params != nullptr && state != nullptr;
    }
    ~Instance() {
        if (plugin_ == nullptr) return;
        if (active_) {
            plugin_->stop_processing(plugin_);
            plugin_->deactivate(plugin_);
        }
        plugin_->destroy(plugin_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ready() const { return ready_; }
    const clap_plugin_t& plugin() const { return *plugin_; }

    bool activate() {
        active_ = plugin_->activate(plugin_, kSampleRate, 1, kBlockFrames) && plugin_->start_processing(plugin_);
        return active_;
    }

    // The scenario, block by block, with the stereo sidechain input silent.
    Signal render(bool with_change) {
        Signal out(size_t(kFrames) * kChannels);
        std::vector<float> in_l(kBlockFrames), in_r(kBlockFrames), side(kBlockFrames, 0.0f);
        float* in_ch[] = {in_l.data(), in_r.data()};
        float* side_ch[] = {side.data(), side.data()};
        for (uint32_t block = 0; block < kBlocks; ++block) {
            const uint32_t start = block * kBlockFrames;
            for (uint32_t i = 0; i < kBlockFrames; ++i) {
                in_l[i] = input_sample(start + i, 0);
                in_r[i] = input_sample(start + i, 1);
            }
            float* out_ch[] = {&out[start], &out[kFrames + start]};
            Events events;
            if (block == 0) for (const Setting& s : kSettings) events.value(0, s.id, clap_value(s));
            if (with_change && block == kChangeBlock) events.value(kChangeOffset, kChange.id, clap_value(kChange));
            clap_audio_buffer_t inputs[2] = {{in_ch, nullptr, 2, 0, 0}, {side_ch, nullptr, 2, 0, 0}};
            clap_audio_buffer_t outputs[1] = {{out_ch, nullptr, 2, 0, 0}};
            const clap_process_t process{int64_t(start), kBlockFrames, nullptr, inputs, outputs, 2, 1,
                                         events.list(), &kDiscard};
            if (plugin_->process(plugin_, &process) != CLAP_PROCESS_CONTINUE) return {};
        }
        return out;
    }

    std::string save() const {
        std::string bytes;
        const clap_ostream_t stream{&bytes, [](const clap_ostream_t* s, const void* data, uint64_t size) {
                                        static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(data), size);
                                        return int64_t(size);
                                    }};
        return state->save(plugin_, &stream) ? bytes : std::string();
    }

    bool load(const std::string& bytes) const {
        struct Reader {
            const std::string* bytes;
            size_t pos = 0;
        } reader{&bytes};
        const clap_istream_t stream{&reader, [](const clap_istream_t* s, void* data, uint64_t size) {
                                        auto& r = *static_cast<Reader*>(s->ctx);
                                        const size_t n = std::min<size_t>(size, r.bytes->size() - r.pos);
                                        std::memcpy(data, r.bytes->data() + r.pos, n);
                                        r.pos += n;
                                        return int64_t(n);
                                    }};
        return state->load(plugin_, &stream);
    }

    // Hosts set stepped parameters by index and the others by the value
    // their text entry gives.
    double clap_value(const Setting& setting) const {
        const clap_id id = host_id_of(setting.id);
        for (uint32_t i = 0; i < params->count(plugin_); ++i) {
            clap_param_info_t info{};
            if (!params->get_info(plugin_, i, &info) || info.id != id) continue;
            if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0) return setting.plain;
            char text[32];
            std::snprintf(text, sizeof text, "%g", setting.plain);
            double value = 0.0;
            return params->text_to_value(plugin_, id, text, &value) ? value : -1.0;
        }
        return -1.0;
    }

    std::string text(std::string_view id, double value) const {
        char text[64] = "";
        return params->value_to_text(plugin_, host_id_of(id), value, text, sizeof text) ? text : "";
    }

    double value(std::string_view id) const {
        double v = 0.0;
        return params->get_value(plugin_, host_id_of(id), &v) ? v : -1e9;
    }

    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;

private:
    const clap_plugin_t* plugin_;
    bool ready_ = false;
    bool active_ = false;
};

// The CLAP state container: a little-endian 64-bit length, then the document.
std::string container_of(std::string_view document) {
    std::string bytes(8, '\0');
    for (size_t i = 0; i < 8; ++i) bytes[i] = char((uint64_t(document.size()) >> (8 * i)) & 0xFFu);
    return bytes.append(document);
}

void check_descriptor(const clap_plugin_descriptor_t& d) {
    check(std::strcmp(d.name, "Veltrano Comp") == 0 && std::strcmp(d.vendor, "Veltrano") == 0 &&
              std::strcmp(d.version, "1.2.0") == 0,
          std::string("clap: descriptor ") + d.name + " / " + d.vendor + " / " + d.version + " / " + d.id);
    std::string features;
    for (const char* const* f = d.features; f != nullptr && *f != nullptr; ++f) features += std::string(*f) + " ";
    check(features == "audio-effect compressor stereo ", "clap: features " + features);
}

void check_params(const Instance& instance) {
    const uint32_t count = instance.params->count(&instance.plugin());
    std::set<uint32_t> seen;
    double thresh_default = -1.0;
    for (uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        if (!instance.params->get_info(&instance.plugin(), i, &info)) continue;
        seen.insert(info.id);
        if (info.id == host_id_of("thresh")) thresh_default = info.default_value;
    }
    std::set<uint32_t> expected;
    for (const std::string_view id : kParamIds) expected.insert(host_id_of(id));
    check(count == kParamIds.size() && seen == expected,
          "clap: " + std::to_string(count) + " parameters, host ids derived from the " + std::to_string(kParamIds.size()) + " string ids");
    const std::string default_text = instance.text("thresh", thresh_default);
    check(default_text.starts_with("-18"), "clap: thresh defaults to \"" + default_text + "\"");
}

// Two fresh instances, one with the mid-block change and one without.
void check_signal(const clap_plugin_factory_t& factory, const char* id, const std::string& out_dir) {
    Instance with_change(factory, id), without_change(factory, id);
    if (!check(with_change.ready() && with_change.activate() && without_change.ready() && without_change.activate(),
               "clap: instances created and activated")) {
        return;
    }
    check_params(with_change);
    const Signal changed = with_change.render(true);
    check(!changed.empty() && write_signal(out_dir + "/clap.f32", changed), "clap: scenario processed and written");
    const std::string final_text = with_change.text("thresh", with_change.value("thresh"));
    check(final_text.starts_with("-12"), "clap: the mid-block change left thresh at \"" + final_text + "\"");
    const Signal constant = without_change.render(false);
    check(follows_change_from_its_sample(changed, constant), "clap: output follows the change from its sample on, not before");
}

void check_state(const clap_plugin_factory_t& factory, const char* id) {
    Instance fresh(factory, id);
    const std::string saved = fresh.save();
    check(saved == container_of(kFreshDocument), "clap: a fresh instance saves the fresh document, length first");
    Instance other(factory, id);
    Events edits;
    edits.value(0, "thresh", other.clap_value({"thresh", -40.0}));
    edits.value(0, "style", 3.0);
    other.params->flush(&other.plugin(), edits.list(), &kDiscard);
    const bool edited = other.save() != saved;
    check(edited && other.load(saved) && other.save() == saved,
          "clap: an edited instance loads it back and saves it byte for byte");
}

}  // namespace

void check_clap(const Module& module, const std::string& path, const std::string& out_dir) {
    const auto* entry = static_cast<const clap_plugin_entry_t*>(module.symbol("clap_entry"));
    if (!check(entry != nullptr && entry->init(path.c_str()), "clap: clap_entry found and initialised")) return;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (check(factory != nullptr && factory->get_plugin_count(factory) == 1, "clap: one plug-in in the factory")) {
        const clap_plugin_descriptor_t& descriptor = *factory->get_plugin_descriptor(factory, 0);
        check_descriptor(descriptor);
        check_signal(*factory, descriptor.id, out_dir);
        check_state(*factory, descriptor.id);
    }
    entry->deinit();
}

}  // namespace cross_check
