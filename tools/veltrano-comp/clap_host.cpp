#include "clap_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "tool_error.h"

namespace veltrano::tool {
namespace {

constexpr size_t kStateLengthBytes = 8;
constexpr uint32_t kMaxChannels = 2;  // every port of the plug-in is mono or stereo
constexpr uint32_t kMinFrames = 1;

// ---- what the host offers the plug-in: callbacks with nothing to do offline

void host_nothing(const clap_host_t*) {}
void host_rescan(const clap_host_t*, clap_param_rescan_flags) {}
void host_clear(const clap_host_t*, clap_id, clap_param_clear_flags) {}

constexpr clap_host_params_t kHostParams{host_rescan, host_clear, host_nothing};
constexpr clap_host_state_t kHostState{host_nothing};
constexpr clap_host_latency_t kHostLatency{host_nothing};
constexpr clap_host_tail_t kHostTail{host_nothing};

const void* offline_host_extension(const char* id) {
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kHostParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kHostState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kHostLatency;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kHostTail;
    return nullptr;
}

// ---- event lists

using ParamEvents = std::vector<clap_event_param_value_t>;

uint32_t events_size(const clap_input_events_t* list) {
    return static_cast<uint32_t>(static_cast<const ParamEvents*>(list->ctx)->size());
}

const clap_event_header_t* events_get(const clap_input_events_t* list, uint32_t index) {
    const auto& events = *static_cast<const ParamEvents*>(list->ctx);
    return index < events.size() ? &events[index].header : nullptr;
}

// The plug-in's own output events (parameter changes it makes itself) mean
// nothing to an offline render.
bool discard_event(const clap_output_events_t*, const clap_event_header_t*) { return true; }

clap_input_events_t input_events(const ParamEvents& events) {
    return {const_cast<ParamEvents*>(&events), events_size, events_get};
}

constexpr clap_output_events_t kDiscardEvents{nullptr, discard_event};

clap_event_param_value_t param_value_event(clap_id param, double value) {
    clap_event_param_value_t event{};
    event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = param;
    event.cookie = nullptr;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

// ---- state streams over a string

struct ReadCursor {
    std::string_view bytes;
    size_t pos = 0;
};

int64_t stream_read(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto& cursor = *static_cast<ReadCursor*>(stream->ctx);
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, cursor.bytes.size() - cursor.pos));
    std::memcpy(buffer, cursor.bytes.data() + cursor.pos, count);
    cursor.pos += count;
    return static_cast<int64_t>(count);
}

int64_t stream_write(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
    static_cast<std::string*>(stream->ctx)->append(static_cast<const char*>(buffer), static_cast<size_t>(size));
    return static_cast<int64_t>(size);
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

PortInfo to_port_info(const clap_audio_port_info_t& info) {
    return {info.name, info.channel_count, info.port_type ? info.port_type : "", (info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0};
}

}  // namespace

// ---------------------------------------------------------------- state container

std::string wrap_state_document(std::string_view document) {
    std::string out(kStateLengthBytes, '\0');
    uint64_t length = document.size();
    for (size_t i = 0; i < kStateLengthBytes; ++i, length >>= 8) out[i] = static_cast<char>(length & 0xFF);
    out.append(document);
    return out;
}

std::optional<std::string> unwrap_state_document(std::string_view container) {
    if (container.size() < kStateLengthBytes) return std::nullopt;
    uint64_t length = 0;
    for (size_t i = kStateLengthBytes; i-- > 0;) length = (length << 8) | static_cast<unsigned char>(container[i]);
    if (length > container.size() - kStateLengthBytes) return std::nullopt;
    return std::string(container.substr(kStateLengthBytes, static_cast<size_t>(length)));
}

uint32_t host_id_of(std::string_view string_id) {
    uint32_t h = 0;
    for (const char c : string_id) h = h * 31u + static_cast<unsigned char>(c);
    return h & 0x7FFFFFFFu;
}

// ---------------------------------------------------------------- library

ClapLibrary::ClapLibrary(const std::string& path) : path_(path) {
    if (!std::filesystem::exists(path)) throw ToolError("plug-in library not found: " + path);
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw ToolError("cannot load " + path + ": " + dlerror());
    entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
    const auto fail = [this](const std::string& why) {
        dlclose(handle_);
        return ToolError(path_ + ": " + why);
    };
    if (!entry_) throw fail("exports no clap_entry");
    if (!clap_version_is_compatible(entry_->clap_version)) throw fail("speaks an incompatible CLAP version");
    if (!entry_->init(path.c_str())) throw fail("clap_entry.init failed");
    factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory_ || factory_->get_plugin_count(factory_) == 0 || !(descriptor_ = factory_->get_plugin_descriptor(factory_, 0))) {
        entry_->deinit();
        throw fail("offers no plug-in");
    }
}

ClapLibrary::~ClapLibrary() {
    entry_->deinit();
    dlclose(handle_);
}

// ---------------------------------------------------------------- plug-in instance

ClapPlugin::ClapPlugin(const ClapLibrary& library, ExtraHostExtensions extra) : extra_(extra) {
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "veltrano-comp";
    host_.vendor = "Veltrano";
    host_.url = nullptr;
    host_.version = "1.0.0";
    host_.get_extension = [](const clap_host_t* host, const char* id) -> const void* {
        if (id == nullptr) return nullptr;
        const ExtraHostExtensions& extra = static_cast<const ClapPlugin*>(host->host_data)->extra_;
        if (const void* found = extra.find ? extra.find(id) : nullptr) return found;
        return offline_host_extension(id);
    };
    host_.request_restart = host_nothing;
    host_.request_process = host_nothing;
    host_.request_callback = host_nothing;

    const auto& factory = library.factory();
    plugin_ = factory.create_plugin(&factory, &host_, library.descriptor().id);
    if (!plugin_) throw ToolError("the factory did not create the plug-in");
    if (!plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        throw ToolError("the plug-in failed to initialize");
    }
    params_ = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    state_ = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    audio_ports_ = extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ports_config_ = extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    if (const auto* render = extension<clap_plugin_render_t>(CLAP_EXT_RENDER)) render->set(plugin_, CLAP_RENDER_OFFLINE);
    if (!params_ || !state_ || !audio_ports_ || !ports_config_) {
        plugin_->destroy(plugin_);
        throw ToolError("the plug-in lacks an extension the tool needs (params, state, audio-ports, audio-ports-config)");
    }
}

void* ClapPlugin::host_context(const clap_host_t* host) { return static_cast<ClapPlugin*>(host->host_data)->extra_.context; }

ClapPlugin::~ClapPlugin() {
    if (active_) stop();
    plugin_->destroy(plugin_);
}

std::vector<PortInfo> ClapPlugin::ports(bool input) const {
    std::vector<PortInfo> out;
    const uint32_t count = audio_ports_->count(plugin_, input);
    for (uint32_t i = 0; i < count; ++i) {
        clap_audio_port_info_t info{};
        if (!audio_ports_->get(plugin_, i, input, &info)) throw ToolError("audio port " + std::to_string(i) + " gives no info");
        out.push_back(to_port_info(info));
    }
    return out;
}

std::vector<LayoutInfo> ClapPlugin::layouts() {
    std::vector<LayoutInfo> out;
    const uint32_t count = ports_config_->count(plugin_);
    for (uint32_t i = 0; i < count; ++i) {
        clap_audio_ports_config_t config{};
        if (!ports_config_->get(plugin_, i, &config)) throw ToolError("audio-ports config " + std::to_string(i) + " gives no info");
        if (!ports_config_->select(plugin_, config.id)) throw ToolError(std::string("cannot select layout ") + config.name);
        out.push_back({config.id, config.name, ports(true), ports(false)});
    }
    if (!out.empty()) ports_config_->select(plugin_, out.front().id);
    return out;
}

void ClapPlugin::select_layout(std::string_view name) {
    const uint32_t count = ports_config_->count(plugin_);
    for (uint32_t i = 0; i < count; ++i) {
        clap_audio_ports_config_t config{};
        if (ports_config_->get(plugin_, i, &config) && name == config.name) {
            if (!ports_config_->select(plugin_, config.id)) throw ToolError("the plug-in refused the layout " + std::string(name));
            return;
        }
    }
    throw ToolError("the plug-in offers no layout named " + std::string(name));
}

std::vector<ParamInfo> ClapPlugin::params() const {
    std::vector<ParamInfo> out;
    const uint32_t count = params_->count(plugin_);
    for (uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        if (!params_->get_info(plugin_, i, &info)) throw ToolError("parameter " + std::to_string(i) + " gives no info");
        out.push_back({info.id, info.name, info.flags, info.min_value, info.max_value, info.default_value});
    }
    return out;
}

std::optional<ParamInfo> ClapPlugin::find_param(std::string_view id_or_name) const {
    const auto all = params();
    const uint32_t host_id = host_id_of(id_or_name);
    for (const auto& p : all)
        if (p.id == host_id) return p;
    const std::string wanted = lower(id_or_name);
    for (const auto& p : all)
        if (lower(p.name) == wanted) return p;
    return std::nullopt;
}

double ClapPlugin::value(clap_id param) const {
    double v = 0.0;
    if (!params_->get_value(plugin_, param, &v)) throw ToolError("cannot read parameter " + std::to_string(param));
    return v;
}

std::string ClapPlugin::value_text(clap_id param, double value) const {
    std::array<char, CLAP_NAME_SIZE> text{};
    if (!params_->value_to_text(plugin_, param, value, text.data(), static_cast<uint32_t>(text.size()))) return "?";
    text.back() = '\0';
    return text.data();
}

std::optional<double> ClapPlugin::text_to_value(clap_id param, std::string_view text) const {
    double v = 0.0;
    if (!params_->text_to_value(plugin_, param, std::string(text).c_str(), &v)) return std::nullopt;
    return v;
}

void ClapPlugin::set_value(clap_id param, double value) {
    pending_.push_back(param_value_event(param, value));
    if (!active_) flush_pending();
}

void ClapPlugin::flush_pending() {
    const clap_input_events_t in = input_events(pending_);
    params_->flush(plugin_, &in, &kDiscardEvents);
    pending_.clear();
}

std::string ClapPlugin::save_state() const {
    std::string bytes;
    const clap_ostream_t stream{&bytes, stream_write};
    if (!state_->save(plugin_, &stream)) throw ToolError("the plug-in failed to save its state");
    return bytes;
}

void ClapPlugin::load_state(std::string_view stream_bytes) {
    ReadCursor cursor{stream_bytes};
    const clap_istream_t stream{&cursor, stream_read};
    if (!state_->load(plugin_, &stream)) throw ToolError("the plug-in refused the state document");
}

void ClapPlugin::start(double sample_rate, uint32_t max_frames) {
    if (!plugin_->activate(plugin_, sample_rate, kMinFrames, max_frames))
        throw ToolError("the plug-in failed to activate at " + std::to_string(static_cast<int>(sample_rate)) + " Hz");
    active_ = true;
    if (!plugin_->start_processing(plugin_)) {
        stop();
        throw ToolError("the plug-in failed to start processing");
    }
    running_ = true;
}

void ClapPlugin::stop() {
    if (running_) plugin_->stop_processing(plugin_);
    running_ = false;
    if (active_) plugin_->deactivate(plugin_);
    active_ = false;
}

clap_process_status ClapPlugin::process(const Block& block) {
    std::array<float*, kMaxChannels> main_in{};
    std::array<float*, kMaxChannels> main_out{};
    std::array<float*, kMaxChannels> sidechain{};
    const uint32_t main_channels = std::min(block.main_channels, kMaxChannels);
    const uint32_t sc_channels = std::min(block.sidechain_channels, kMaxChannels);
    // CLAP's buffer type is not const-qualified; the plug-in only reads inputs.
    for (uint32_t c = 0; c < main_channels; ++c) {
        main_in[c] = const_cast<float*>(block.main_in[c]);
        main_out[c] = block.main_out[c];
    }
    for (uint32_t c = 0; c < sc_channels; ++c) sidechain[c] = const_cast<float*>(block.sidechain[c]);

    const std::array<clap_audio_buffer_t, 2> inputs{{{main_in.data(), nullptr, main_channels, 0, 0},
                                                     {sidechain.data(), nullptr, sc_channels, 0, 0}}};
    clap_audio_buffer_t output{main_out.data(), nullptr, main_channels, 0, 0};
    const clap_input_events_t in_events = input_events(pending_);

    clap_process_t process{};
    process.steady_time = steady_time_;
    process.frames_count = block.frames;
    process.transport = nullptr;
    process.audio_inputs = inputs.data();
    process.audio_outputs = &output;
    process.audio_inputs_count = block.sidechain ? 2u : 1u;
    process.audio_outputs_count = 1;
    process.in_events = &in_events;
    process.out_events = &kDiscardEvents;
    const clap_process_status status = plugin_->process(plugin_, &process);
    pending_.clear();
    steady_time_ += block.frames;
    return status;
}

}  // namespace veltrano::tool
