/*
 * Translates the calls of a CLAP host into calls on the framework's plug-in instance. Each adapter
 * holds its own copy of the kCallbacks table, and the callbacks that need the adapter get it back
 * with from(). In process, host_audio turns the host's buffers into a HostAudio and BlockEvents
 * carries the events along with it. Changes for the host leave through setter_, which process and
 * flush drain into the output list. Activation, state and preset loading run inside guarded() with
 * false as the fallback result.
 */
#include "clap/clap_adapter.h"

#include <algorithm>
#include <cmath>

#include "clap/clap_presets.h"
#include "clap/clap_state.h"
#include "plugin/guarded.h"

namespace fw::clap {
namespace {

// data32 must not be null here. Zero channels give true, so callers test channel_count themselves.
bool all_channels_present(const clap_audio_buffer& buffer) {
    return std::all_of(buffer.data32, buffer.data32 + buffer.channel_count, [](const float* c) { return c != nullptr; });
}

}  // namespace

// A template with null desc and plugin_data, which the constructor fills in its copy. The
// callbacks are noexcept: an exception that reached one would end the program and not unwind into
// the host's C code.
const clap_plugin ClapAdapter::kCallbacks = {
    .desc = nullptr,
    .plugin_data = nullptr,
    .init = [](const clap_plugin* p) noexcept { return from(p).init(); },
    .destroy = [](const clap_plugin* p) noexcept { delete &from(p); },
    .activate = [](const clap_plugin* p, double sample_rate, uint32_t, uint32_t max_frames) noexcept {
        // The host's minimum block size is dropped; only the maximum goes on.
        return from(p).activate(sample_rate, max_frames);
    },
    .deactivate = [](const clap_plugin* p) noexcept { from(p).instance_.deactivate(); },
    .start_processing = [](const clap_plugin* p) noexcept {
        ClapAdapter& self = from(p);
        // setter_ hears of processing only once the instance has started, so a refused start
        // leaves it unchanged.
        if (!self.instance_.start_processing()) return false;
        self.setter_.set_processing(true);
        return true;
    },
    .stop_processing = [](const clap_plugin* p) noexcept {
        ClapAdapter& self = from(p);
        self.instance_.stop_processing();
        self.setter_.set_processing(false);
    },
    .reset = [](const clap_plugin* p) noexcept {
        ClapAdapter& self = from(p);
        if (self.instance_.active()) self.instance_.reset();
    },
    .process = [](const clap_plugin* p, const clap_process* process) noexcept {
        return process != nullptr ? from(p).process(*process) : CLAP_PROCESS_ERROR;
    },
    .get_extension = [](const clap_plugin*, const char* id) noexcept { return find_extension(id); },
    .on_main_thread = [](const clap_plugin* p) noexcept { from(p).setter_.on_main_thread(); },
};

// Members are built in the order the class declares them, whatever this list says. params_ reads
// instance_, pages_ reads both and gui_ reads editor_, so the declarations must keep that order.
ClapAdapter::ClapAdapter(const clap_host* host, const clap_plugin_descriptor* descriptor)
    : plugin_(kCallbacks), host_(host), instance_(create_plugin()), params_(instance_.params()),
      pages_(instance_.info().control_pages, params_), editor_(instance_.plugin().create_editor()),
      gui_(host, editor_.get(), setter_) {
    plugin_.desc = descriptor;
    plugin_.plugin_data = this;
}

bool ClapAdapter::init() noexcept {
    // Host extensions may only be queried from init on.
    setter_.attach(host_);
    // A host may lack either extension, so both tables are tested for null at each use and init
    // succeeds without them.
    if (host_->get_extension != nullptr) {
        host_params_ = static_cast<const clap_host_params*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
        host_preset_load_ = static_cast<const clap_host_preset_load*>(host_->get_extension(host_, CLAP_EXT_PRESET_LOAD));
    }
    return true;
}

const BusLayout& ClapAdapter::selected_layout() const { return instance_.info().layouts[layout_index_]; }

bool ClapAdapter::select_layout(clap_id config_id) noexcept {
    // The config id is the index into layouts: with three layouts, 0 to 2 are accepted. The layout
    // is read at activation, hence the refusal while active.
    if (instance_.active() || config_id >= instance_.info().layouts.size()) return false;
    layout_index_ = config_id;
    return true;
}

bool ClapAdapter::activate(double sample_rate, uint32_t max_frames) noexcept {
    // Written as !(x > 0.0) so that NaN is refused along with zero and negative rates; isfinite
    // catches infinity.
    if (instance_.active() || !(sample_rate > 0.0) || !std::isfinite(sample_rate)) return false;
    return guarded([&] { return instance_.activate(selected_layout(), static_cast<float>(sample_rate), max_frames); },
                   false);
}

bool ClapAdapter::host_audio(const clap_process& process, HostAudio& audio) const noexcept {
    // A usable main output is required, inputs are optional. Both early exits come before the
    // first write, so audio is untouched on false.
    if (process.audio_outputs == nullptr || process.audio_outputs_count == 0) return false;
    const clap_audio_buffer& out = process.audio_outputs[0];
    if (out.data32 == nullptr || out.channel_count == 0 || !all_channels_present(out)) return false;
    audio.main_out = out.data32;
    audio.main_out_count = out.channel_count;
    if (process.audio_inputs != nullptr && process.audio_inputs_count > 0 && process.audio_inputs[0].data32 != nullptr)
        audio.main_in = {process.audio_inputs[0].data32, process.audio_inputs[0].channel_count};
    if (has_sidechain(process)) audio.sidechain = {process.audio_inputs[1].data32, process.audio_inputs[1].channel_count};
    audio.frames = process.frames_count;
    return true;
}

bool ClapAdapter::has_sidechain(const clap_process& process) const noexcept {
    // The count is tested before audio_inputs[1] is read. One null channel drops the whole
    // sidechain, but the block still plays.
    return selected_layout().sidechain_channels > 0 && process.audio_inputs != nullptr &&
           process.audio_inputs_count > 1 && process.audio_inputs[1].data32 != nullptr &&
           process.audio_inputs[1].channel_count > 0 && all_channels_present(process.audio_inputs[1]);
}

clap_process_status ClapAdapter::process(const clap_process& process) noexcept {
    if (!instance_.may_process()) return CLAP_PROCESS_ERROR;
    // Comes before the audio check so that pending changes also go out in a block without usable
    // buffers.
    setter_.drain(process.out_events);

    HostAudio audio;
    if (!host_audio(process, audio)) {
        // Nothing to play through, but the automation still lands.
        apply_all_events(params_, process.in_events);
        return CLAP_PROCESS_CONTINUE;
    }
    BlockEvents events(params_, process.in_events);
    return instance_.process(audio, events) ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
}

void ClapAdapter::flush(const clap_input_events* in, const clap_output_events* out) noexcept {
    apply_all_events(params_, in);
    setter_.drain(out);
}

bool ClapAdapter::save_state(const clap_ostream* stream) noexcept {
    return guarded(
        [&] {
            // An empty document stops here, before a byte reaches the stream.
            const auto document = instance_.save_state();
            return document.has_value() && write_state_container(stream, *document);
        },
        false);
}

bool ClapAdapter::load_state(const clap_istream* stream) noexcept {
    return guarded(
        [&] {
            const auto document = read_state_container(stream);
            // The container is read completely first, so a failed read leaves the instance as it
            // was.
            return document.has_value() && instance_.load_state(*document);
        },
        false);
}

bool ClapAdapter::load_preset(uint32_t location_kind, const char* location, const char* load_key) noexcept {
    return guarded([&] { return load_preset_and_tell(location_kind, location, load_key); }, false);
}

bool ClapAdapter::load_preset_and_tell(uint32_t location_kind, const char* location, const char* load_key) {
    std::string error;
    if (!load_preset_location(instance_, location_kind, location, load_key, error)) {
        if (host_preset_load_ != nullptr && host_preset_load_->on_error != nullptr)
            host_preset_load_->on_error(host_, location_kind, location, load_key, 0, error.c_str());
        return false;
    }
    // The rescan comes before loaded, so the host has been told to read the new values by the time
    // it hears of success.
    if (host_params_ != nullptr && host_params_->rescan != nullptr)
        host_params_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
    if (host_preset_load_ != nullptr && host_preset_load_->loaded != nullptr)
        host_preset_load_->loaded(host_, location_kind, location, load_key);
    return true;
}

}  // namespace fw::clap
