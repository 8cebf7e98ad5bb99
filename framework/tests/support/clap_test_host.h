/*
 * Loads the plug-in library once per process and drives instances of it through CLAP's C function
 * tables. The event lists, the streams and the host struct each carry a pointer back to their C++
 * owner, which static callbacks cast to reach its data; these owners therefore cannot be copied.
 * An Instance is created and initialised in its constructor, then activated, set processing and
 * given AudioBlocks, and its destructor undoes whichever of these steps are still in force.
 * Parameters are addressed by a hash of their text id.
 */
#pragma once
// A small CLAP host for tests: loads the built plug-in library through
// `clap_entry`, creates instances, and provides event lists, memory streams
// and audio blocks. Header-only so every host test program can use it.

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "clap/clap_abi.h"

namespace clap_test {

// The rule hosts can rely on: h = h * 31 + byte over the id, bit 31 cleared.
inline clap_id host_id_for(std::string_view id) {
    // Unsigned arithmetic wraps at 32 bits, and the unsigned char keeps bytes above 127 from being
    // sign-extended. For "ab" the result is 97 * 31 + 98 = 3105.
    uint32_t h = 0;
    for (unsigned char c : id) h = h * 31u + c;
    return h & 0x7FFFFFFFu;
}

class Library {
public:
    // Loaded once per test program and kept until it exits.
    static Library& get() {
        // A constructor that throws leaves the static uninitialised, so the next call tries to
        // load the library again.
        static Library library(VELTRANO_PLUGIN_PATH);
        return library;
    }
    const clap_plugin_entry& entry() const { return *entry_; }
    const clap_plugin_factory& factory() const { return *factory_; }

private:
    explicit Library(const char* path) {
        // RTLD_NOW resolves the library's function symbols here, so an undefined one fails at load
        // and not in the middle of a test. RTLD_LOCAL keeps its symbols out of later lookups by
        // other libraries.
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        entry_ = static_cast<const clap_plugin_entry*>(dlsym(handle_, "clap_entry"));
        // CLAP requires a successful init before get_factory may be called.
        if (entry_ == nullptr || !entry_->init(path)) throw std::runtime_error("clap_entry missing or init failed");
        factory_ = static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (factory_ == nullptr) throw std::runtime_error("no plug-in factory");
    }
    ~Library() {
        // deinit is code inside the library, so it has to run before the library is unloaded.
        // Instances must be gone by then for the same reason.
        entry_->deinit();
        dlclose(handle_);
    }
    void* handle_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
    const clap_plugin_factory* factory_ = nullptr;
};

// Gives events of different types one element size, so they fit in a vector. Each struct begins
// with the header, which can therefore be read whichever member was stored, and its type and size
// tell what follows.
union AnyEvent {
    clap_event_header header;
    clap_event_param_value value;
    clap_event_param_mod mod;
    clap_event_param_gesture gesture;
};

inline clap_event_header header(uint16_t type, uint32_t time, uint32_t size) {
    return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

// Events a host hands to process or flush, in the order added.
class InputEvents {
public:
    // The C list points back at this object, which is why copying is deleted: a copy's callbacks
    // would read the original's events.
    InputEvents() : list_{this, &size_of, &get_at} {}
    InputEvents(const InputEvents&) = delete;

    // Events are not sorted here, and CLAP expects them in order of time, so the caller adds them
    // that way. The four -1 fields are CLAP's wildcards for note, port, channel and key, which
    // makes the change apply to the whole parameter. The null cookie leaves the plug-in to find
    // the parameter by id.
    InputEvents& value(uint32_t time, clap_id id, double value) {
        AnyEvent e{};
        e.value = {header(CLAP_EVENT_PARAM_VALUE, time, sizeof(clap_event_param_value)), id, nullptr, -1, -1, -1, -1,
                   value};
        events.push_back(e);
        return *this;
    }
    InputEvents& mod(uint32_t time, clap_id id, double amount) {
        AnyEvent e{};
        e.mod = {header(CLAP_EVENT_PARAM_MOD, time, sizeof(clap_event_param_mod)), id, nullptr, -1, -1, -1, -1, amount};
        events.push_back(e);
        return *this;
    }
    // Takes the event as it stands, so the caller has to fill in the header, its size included.
    InputEvents& raw(const AnyEvent& e) {
        events.push_back(e);
        return *this;
    }
    const clap_input_events* list() const { return &list_; }

    std::vector<AnyEvent> events;

private:
    static uint32_t size_of(const clap_input_events* l) {
        return static_cast<uint32_t>(static_cast<const InputEvents*>(l->ctx)->events.size());
    }
    static const clap_event_header* get_at(const clap_input_events* l, uint32_t i) {
        const auto& events = static_cast<const InputEvents*>(l->ctx)->events;
        // The returned pointer leads into the vector, so adding an event may invalidate it; the
        // list must stay unchanged while the plug-in reads it.
        return i < events.size() ? &events[i].header : nullptr;
    }
    clap_input_events list_;
};

// What the plug-in pushes back. Storage is reserved up front, so pushing
// from the audio thread allocates nothing; a full list refuses.
class OutputEvents {
public:
    // The capacity is kept apart because reserve may provide more room than asked for, and the
    // refusal has to come at the exact number a test chose.
    explicit OutputEvents(size_t capacity = 256) : capacity_(capacity), list_{this, &push} { events.reserve(capacity); }
    OutputEvents(const OutputEvents&) = delete;
    const clap_output_events* list() const { return &list_; }

    std::vector<AnyEvent> events;

private:
    static bool push(const clap_output_events* l, const clap_event_header* e) {
        auto* self = static_cast<OutputEvents*>(l->ctx);
        // Refusing at capacity keeps push_back from reallocating, and the size check keeps the
        // memcpy below within the union.
        if (self->events.size() >= self->capacity_ || e->size > sizeof(AnyEvent)) return false;
        // Zeroed first, so the bytes beyond a short event's own size read as 0.
        AnyEvent copy{};
        std::memcpy(&copy, e, e->size);
        self->events.push_back(copy);
        return true;
    }
    size_t capacity_;
    clap_output_events list_;
};

// Writes into a string, at most `max_chunk` bytes a call.
struct MemoryOStream {
    // A small max_chunk makes the plug-in meet short writes: with 3, a 10-byte save needs four
    // calls (3, 3, 3, 1), and a caller that ignores the returned count loses data.
    explicit MemoryOStream(size_t max_chunk = std::numeric_limits<size_t>::max())
        : max_chunk(max_chunk), stream{this, &write} {}
    MemoryOStream(const MemoryOStream&) = delete;
    static int64_t write(const clap_ostream* s, const void* buffer, uint64_t size) {
        auto* self = static_cast<MemoryOStream*>(s->ctx);
        // The minimum is taken in 64 bits before narrowing, so a large size cannot be cut off
        // first.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, self->max_chunk));
        self->data.append(static_cast<const char*>(buffer), n);
        return static_cast<int64_t>(n);
    }
    std::string data;
    size_t max_chunk;
    clap_ostream stream;
};

// Reads from a string, at most `max_chunk` bytes a call.
struct MemoryIStream {
    explicit MemoryIStream(std::string bytes, size_t max_chunk = std::numeric_limits<size_t>::max())
        : data(std::move(bytes)), max_chunk(max_chunk), stream{this, &read} {}
    MemoryIStream(const MemoryIStream&) = delete;
    static int64_t read(const clap_istream* s, void* buffer, uint64_t size) {
        auto* self = static_cast<MemoryIStream*>(s->ctx);
        // pos does not pass the data's size, so the subtraction cannot wrap. Once everything is
        // read n is 0, which is how a CLAP stream reports its end.
        const size_t n = static_cast<size_t>(std::min<uint64_t>({size, self->max_chunk, self->data.size() - self->pos}));
        std::memcpy(buffer, self->data.data() + self->pos, n);
        self->pos += n;
        return static_cast<int64_t>(n);
    }
    std::string data;
    size_t pos = 0;
    size_t max_chunk;
    clap_istream stream;
};

// The CLAP container around a document: 8-byte little-endian length first.
inline std::string clap_container(std::string_view document, uint64_t length) {
    // The length is a parameter of its own, so a test can state one that disagrees with the
    // document.
    std::string bytes(8, '\0');
    // The lowest byte goes first: a length of 300 is written as 0x2C, 0x01 and six zero bytes.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return bytes + std::string(document);
}
inline std::string clap_container(std::string_view document) { return clap_container(document, document.size()); }

// Stereo main input and output (separate or in place) and a stereo sidechain.
class AudioBlock {
public:
    AudioBlock(uint32_t frames, uint32_t main_channels = 2, uint32_t sidechain_channels = 2, bool in_place = false)
        : frames(frames), in_place(in_place) {
        input.assign(main_channels, std::vector<float>(frames, 0.0f));
        output.assign(main_channels, std::vector<float>(frames, 0.0f));
        sidechain.assign(sidechain_channels, std::vector<float>(frames, 0.0f));
    }
    // A loud two-tone signal, well above a compressor's default threshold.
    void fill_loud(uint32_t start_frame = 0) {
        // Passing the running frame count as start_frame continues both tones without a jump
        // between blocks. The 440 Hz tone is shifted by c radians, so the channels differ, and the
        // sum stays within 0.8 + 0.15 = 0.95.
        for (size_t c = 0; c < input.size(); ++c)
            for (uint32_t i = 0; i < frames; ++i) {
                const double t = double(start_frame + i) / 48000.0;
                input[c][i] = float(0.8 * std::sin(2 * M_PI * 440.0 * t + c) + 0.15 * std::sin(2 * M_PI * 3000.0 * t));
            }
    }
    // The host's view, rebuilt on each call so the vectors may have moved.
    clap_process& process(const clap_input_events* in, const clap_output_events* out) {
        // In place, the plug-in reads and overwrites the output buffers, and input keeps the
        // original signal for comparison. The copy has to come before the pointers are gathered,
        // since assigning vectors may move their storage.
        if (in_place) output = input;
        in_ptrs.clear();
        out_ptrs.clear();
        sc_ptrs.clear();
        for (auto& ch : input) in_ptrs.push_back(ch.data());
        for (auto& ch : output) out_ptrs.push_back(ch.data());
        for (auto& ch : sidechain) sc_ptrs.push_back(ch.data());
        // The null second field is the 64-bit sample pointer: only 32-bit audio is offered. In
        // place, input and output share the same channel pointers.
        buffers_in[0] = {in_place ? out_ptrs.data() : in_ptrs.data(), nullptr, uint32_t(input.size()), 0, 0};
        buffers_in[1] = {sc_ptrs.data(), nullptr, uint32_t(sidechain.size()), 0, 0};
        buffers_out[0] = {out_ptrs.data(), nullptr, uint32_t(output.size()), 0, 0};
        proc = {};
        // CLAP reads -1 as no steady time being available.
        proc.steady_time = -1;
        proc.frames_count = frames;
        proc.audio_inputs = buffers_in;
        proc.audio_outputs = buffers_out;
        // A block built with no sidechain channels presents the main input port alone.
        proc.audio_inputs_count = sidechain.empty() ? 1 : 2;
        proc.audio_outputs_count = 1;
        proc.in_events = in;
        proc.out_events = out;
        return proc;
    }

    uint32_t frames;
    bool in_place;
    std::vector<std::vector<float>> input, output, sidechain;

private:
    std::vector<float*> in_ptrs, out_ptrs, sc_ptrs;
    clap_audio_buffer buffers_in[2]{};
    clap_audio_buffer buffers_out[1]{};
    clap_process proc{};
};

// What the host records of the plug-in's calls back into it.
struct HostCalls {
    int request_flush = 0;
    int mark_dirty = 0;
};

// One plug-in instance created through the factory, with its extensions.
class Instance {
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr uint32_t kMaxFrames = 4096;

    Instance() {
        // host_data carries this object back to the callbacks, and the plug-in may use the host
        // struct until it is destroyed, so the struct is a member and the Instance cannot be
        // copied. The three empty callbacks ignore requests to restart, to process and to be
        // called on the main thread.
        host_ = {CLAP_VERSION, this, "veltrano test host", "veltrano", nullptr, "1.0", &host_extension,
                 [](const clap_host*) {}, [](const clap_host*) {}, [](const clap_host*) {}};
        const auto& factory = Library::get().factory();
        const clap_plugin_descriptor* desc = factory.get_plugin_descriptor(&factory, 0);
        plugin = factory.create_plugin(&factory, &host_, desc->id);
        // init has to succeed before extensions are asked for.
        if (plugin == nullptr || !plugin->init(plugin)) throw std::runtime_error("plug-in did not start");
        // get_extension gives null for an extension that the plug-in does not offer. The helpers
        // below use params and state without checking, while ports and configs are left for the
        // test to check.
        params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state>(CLAP_EXT_STATE);
        ports = extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
        configs = extension<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    }
    ~Instance() {
        // CLAP wants processing stopped before deactivation, and deactivation before destroy. The
        // two flags skip the steps that were not reached or were already undone.
        if (processing_) plugin->stop_processing(plugin);
        if (active_) plugin->deactivate(plugin);
        plugin->destroy(plugin);
    }
    Instance(const Instance&) = delete;

    template <typename T>
    const T* extension(const char* id) const {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }

    bool activate(double sample_rate = kSampleRate) {
        // Promises blocks of 1 to kMaxFrames frames, so an AudioBlock given to process should stay
        // within that range.
        active_ = plugin->activate(plugin, sample_rate, 1, kMaxFrames);
        return active_;
    }
    void deactivate() {
        stop_processing();
        plugin->deactivate(plugin);
        active_ = false;
    }
    // Stores the result as well as returning it, so a refused start is not followed by a stop.
    bool start_processing() { return processing_ = plugin->start_processing(plugin); }
    void stop_processing() {
        if (processing_) plugin->stop_processing(plugin);
        processing_ = false;
    }
    // Active and processing, as a host is before its first block.
    void run(double sample_rate = kSampleRate) {
        // The || skips start_processing when activation fails, since CLAP allows it only on an
        // active plug-in.
        if (!activate(sample_rate) || !start_processing()) throw std::runtime_error("plug-in did not activate");
    }

    clap_process_status process(AudioBlock& block, const InputEvents& in, const OutputEvents& out) {
        return plugin->process(plugin, &block.process(in.list(), out.list()));
    }
    // Plays a block without events and drops whatever the plug-in pushes out.
    clap_process_status process(AudioBlock& block) {
        InputEvents none;
        OutputEvents out;
        return process(block, none, out);
    }

    double value(std::string_view id) const {
        // If the plug-in writes no value the NaN stays, and since it equals no number a comparison
        // in a test fails.
        double v = NAN;
        params->get_value(plugin, host_id_for(id), &v);
        return v;
    }
    std::string text(std::string_view id, double value) const {
        char buffer[CLAP_NAME_SIZE] = {};
        if (!params->value_to_text(plugin, host_id_for(id), value, buffer, sizeof buffer)) return "<failed>";
        return buffer;
    }
    std::string save() const {
        MemoryOStream out;
        if (!state->save(plugin, &out.stream)) throw std::runtime_error("save failed");
        return out.data;
    }
    bool load(std::string bytes) const {
        // The stream lives for this call alone. The result is the plug-in's own verdict, so tests
        // can load bad data and expect false.
        MemoryIStream in(std::move(bytes));
        return state->load(plugin, &in.stream);
    }
    // Every parameter's current CLAP value, in list order.
    std::vector<double> values() const {
        std::vector<double> result;
        for (uint32_t i = 0; i < params->count(plugin); ++i) {
            clap_param_info info{};
            // The id comes from the plug-in's own info and not from the hash, so this also works
            // without knowing the parameters' names.
            params->get_info(plugin, i, &info);
            double v = NAN;
            params->get_value(plugin, info.id, &v);
            result.push_back(v);
        }
        return result;
    }

    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_audio_ports* ports = nullptr;
    const clap_plugin_audio_ports_config* configs = nullptr;
    HostCalls calls;

private:
    static const void* host_extension(const clap_host* host, const char* id) {
        // These tables are static and shared by all instances, so their callbacks find the right
        // counter through host_data. Rescan and clear requests are accepted and ignored; flush and
        // dirty requests are counted.
        static const clap_host_params host_params = {
            [](const clap_host*, clap_param_rescan_flags) {},
            [](const clap_host*, clap_id, clap_param_clear_flags) {},
            [](const clap_host* h) { ++static_cast<Instance*>(h->host_data)->calls.request_flush; },
        };
        static const clap_host_state host_state = {
            [](const clap_host* h) { ++static_cast<Instance*>(h->host_data)->calls.mark_dirty; },
        };
        (void)host;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &host_params;
        if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &host_state;
        // Null tells the plug-in that this host lacks the extension, so it has to manage without
        // it.
        return nullptr;
    }

    clap_host host_{};
    bool active_ = false;
    bool processing_ = false;
};

}  // namespace clap_test
