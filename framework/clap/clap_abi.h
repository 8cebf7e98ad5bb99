/*
 * Describes the binary boundary between a CLAP host and a plug-in as plain structs of data and
 * function pointers. A host finds the exported entry, asks it for a factory by id, creates a
 * plug-in and drives it through the pointers in clap_plugin. Both sides find optional features by
 * text id through get_extension and cast the untyped result to the table that belongs to that id.
 * A plug-in is taken through init, activate, start_processing and process, then back down through
 * stop_processing, deactivate and destroy. Field order, field widths and enum values are the
 * contract itself, so none can be reordered or resized.
 */
#pragma once
// Our declarations of the CLAP C ABI (version 1.2): the structs, function
// tables, ids and constants that the CLAP adapter and our host-side tools and
// tests use, written from CLAP's public documentation. Only what we use is
// here; the layout checks at the end pin the structs whose layout hosts rely on.
//
// All structs are plain C layout: no constructors, no virtuals. Strings are
// UTF-8 and zero-terminated; function tables stay valid as long as the object
// that returned them.

#include <cstddef>
#include <cstdint>

extern "C" {

// ---------------------------------------------------------------- basics

struct clap_version {
    // Three 32-bit numbers make 12 bytes. A struct that starts with a version and goes on with a
    // pointer therefore has 4 bytes of padding, and the pointer lands at offset 16.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};
using clap_version_t = clap_version;

inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
inline constexpr uint32_t CLAP_VERSION_REVISION = 2;
// Built from the three constants above, so a version change is made there and reaches each struct
// that is filled from this value.
inline constexpr clap_version_t CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};

// A host or plug-in built against 1.x talks to any other 1.x.
inline constexpr bool clap_version_is_compatible(clap_version_t v) { return v.major >= 1; }

using clap_id = uint32_t;
// All 32 bits set, 4294967295. Fields such as in_place_pair use it for "none", so no real object
// may take it. Zero is an ordinary id, and a zero-filled struct therefore does not say "none".
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// Bytes, with the terminating zero included: a name holds at most 255 bytes of UTF-8, which can be
// fewer than 255 characters. Both sizes are part of the layout of the structs that embed such
// arrays.
inline constexpr size_t CLAP_NAME_SIZE = 256;
inline constexpr size_t CLAP_PATH_SIZE = 1024;

// ---------------------------------------------------------------- host

struct clap_host {
    clap_version_t clap_version;
    // Belongs to the host. The plug-in leaves it alone and passes the clap_host pointer back with
    // each call, which is how the host finds its own object again.
    void* host_data;
    const char* name;     // required
    const char* vendor;   // may be null
    const char* url;      // may be null
    const char* version;  // required
    // Any thread. Null when the host does not offer the extension.
    const void* (*get_extension)(const clap_host* host, const char* extension_id);
    // Any thread: deactivate and reactivate the plug-in.
    void (*request_restart)(const clap_host* host);
    // Any thread: activate and start processing.
    void (*request_process)(const clap_host* host);
    // Any thread: call plugin->on_main_thread() on the main thread.
    void (*request_callback)(const clap_host* host);
};
using clap_host_t = clap_host;

// ---------------------------------------------------------------- events

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// Comes first in each event struct, so a list can hand out header pointers. A reader checks
// space_id and then type before it casts to the full struct, because type numbers have a meaning
// only within their space.
struct clap_event_header {
    // Lets a reader copy or skip an event whose type it does not know. A parameter value event
    // puts 56 here, not the 16 of the header alone.
    uint32_t size;  // size of the whole event, header included
    // Stays below the block's frame count: with 64 frames the valid offsets are 0 to 63.
    uint32_t time;  // sample offset within the block
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};
using clap_event_header_t = clap_event_header;

// Bits to be combined with |, so test them with & and not with ==; both set gives 3.
enum clap_event_flags : uint32_t {
    CLAP_EVENT_IS_LIVE = 1u << 0,      // from a live user action
    CLAP_EVENT_DONT_RECORD = 1u << 1,  // the host should not record it
};

// Values of header.type in the core space. Only the parameter value, modulation and gesture events
// have a full struct below, so a reader of the others can use no more than the header.
enum : uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// A parameter's new value. note_id/port_index/channel/key are -1 for a
// global (not per-note) change.
struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    // The pointer the plug-in published in clap_param_info, handed back to save a lookup. It may
    // be null, so a receiver must also be able to find the parameter by param_id.
    void* cookie;
    // Each of the four fields narrows the target on its own: key 60 with the other three at -1
    // means that key on any port and channel.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // On the scale from min_value to max_value of the parameter, not normalised to 0..1.
    double value;
};
using clap_event_param_value_t = clap_event_param_value;

// A modulation offset on the parameter's value scale.
struct clap_event_param_mod {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // Added to the parameter's value for processing without replacing it: value 0.5 with amount
    // 0.2 plays as 0.7, and a later amount of 0 brings back 0.5.
    double amount;
};
using clap_event_param_mod_t = clap_event_param_mod;

// Begin or end of a user's adjustment of one parameter.
struct clap_event_param_gesture {
    // Only header.type tells a begin from an end. No value is carried; the changes in between
    // travel as parameter value events.
    clap_event_header_t header;
    clap_id param_id;
};
using clap_event_param_gesture_t = clap_event_param_gesture;

// Only passed through by pointer here.
struct clap_event_transport;
using clap_event_transport_t = clap_event_transport;

// Events of one block, sorted by time.
struct clap_input_events {
    // For the owner of the list; readers just pass the list pointer back. Valid indices run from 0
    // to size - 1, and an event returned by get still belongs to the list, so the reader must not
    // free it.
    void* ctx;
    uint32_t (*size)(const clap_input_events* list);
    const clap_event_header_t* (*get)(const clap_input_events* list, uint32_t index);
};
using clap_input_events_t = clap_input_events;

struct clap_output_events {
    // Since try_push copies, the sender can build its event on the stack. A refused event is not
    // queued anywhere by the host, so a sender that cannot lose it has to keep it and try again.
    void* ctx;
    // Copies the event; false when the host's queue is full.
    bool (*try_push)(const clap_output_events* list, const clap_event_header_t* event);
};
using clap_output_events_t = clap_output_events;

// ---------------------------------------------------------------- audio

struct clap_audio_buffer {
    // Indexed as data32[channel][frame]. The host fills the array for the sample size in use, and
    // the other one may be null, so test the pointer before using it.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // A mask of 5 marks channels 0 and 2. It is a hint only: the samples are still written in
    // full, so a reader may ignore it, but a writer must not set a bit for a channel that varies.
    uint64_t constant_mask;  // bit c set: channel c holds one value throughout
};
using clap_audio_buffer_t = clap_audio_buffer;

using clap_process_status = int32_t;
// Zero is the error, so a zeroed status does not pass for success. CONTINUE asks for further
// calls; the three after it tell the host when it may stop calling: once the output is quiet, once
// the tail has ended, or until new events or input arrive.
enum : clap_process_status {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

struct clap_process {
    // Counts samples steadily across blocks, so it serves to measure distances between blocks and
    // not to find a song position.
    int64_t steady_time;  // -1 when unknown
    uint32_t frames_count;
    const clap_event_transport_t* transport;  // may be null
    // Both arrays follow the port order reported through clap_plugin_audio_ports: audio_inputs[1]
    // is the buffer of input port 1. Their lengths are the two counts below, so check a count
    // before indexing.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};
using clap_process_t = clap_process;

// ---------------------------------------------------------------- streams

struct clap_istream {
    // A short read is not the end of the data: 1000 bytes may arrive as 600, then 400, then 0.
    // Readers loop until they get 0 or a negative result.
    void* ctx;
    // Bytes read; 0 at the end of the stream, -1 on error.
    int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
};
using clap_istream_t = clap_istream;

struct clap_ostream {
    // After a partial write the caller goes on from where it stopped: 600 of 1000 bytes written
    // leaves 400 to send from buffer + 600.
    void* ctx;
    // Bytes written, possibly fewer than asked; -1 on error.
    int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};
using clap_ostream_t = clap_ostream;

// ---------------------------------------------------------------- plug-in

struct clap_plugin_descriptor {
    clap_version_t clap_version;
    // Hosts save this id in projects and pass it to create_plugin, so it has to stay the same
    // across releases; a changed id counts as a different plug-in.
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // There is no count, so a host walks the array until it meets the null pointer. Without that
    // last entry it would read past the end.
    const char* const* features;  // null-terminated array
};
using clap_plugin_descriptor_t = clap_plugin_descriptor;

struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    // Belongs to the plug-in, which gets from the C struct back to its own object through it; the
    // host does not touch it.
    void* plugin_data;
    // Main thread.
    bool (*init)(const clap_plugin* plugin);
    // The last call on an instance, made when it is deactivated. It is also needed after init has
    // returned false, since the instance still exists then.
    void (*destroy)(const clap_plugin* plugin);
    // Each later process call keeps frames_count between the two limits, so buffers can be sized
    // here for max_frames_count and process need not allocate. Latency and ports stay fixed until
    // deactivate.
    bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const clap_plugin* plugin);
    // Audio thread.
    bool (*start_processing)(const clap_plugin* plugin);
    void (*stop_processing)(const clap_plugin* plugin);
    // Clears what the signal has left behind, such as voices, filter states and delay lines.
    // Parameter values stay as they are.
    void (*reset)(const clap_plugin* plugin);
    clap_process_status (*process)(const clap_plugin* plugin, const clap_process_t* process);
    // Any thread.
    const void* (*get_extension)(const clap_plugin* plugin, const char* id);
    // Main thread, after host->request_callback().
    void (*on_main_thread)(const clap_plugin* plugin);
};
using clap_plugin_t = clap_plugin;

// get_factory compares ids by their text, so the spelling must match byte for byte. The caller
// casts the result to clap_plugin_factory.
inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_factory {
    // Descriptors are picked by index, from 0 to the count less one, but create_plugin takes the
    // descriptor's id. It returns null when it cannot create the plug-in, and a new plug-in still
    // needs its init call before any other use.
    uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const clap_plugin_factory* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin)(const clap_plugin_factory* factory, const clap_host_t* host,
                                          const char* plugin_id);
};
using clap_plugin_factory_t = clap_plugin_factory;

// The one symbol a CLAP library exports, named `clap_entry`.
struct clap_plugin_entry {
    clap_version_t clap_version;
    // Runs once the library is loaded and before get_factory; when it fails, no factory may be
    // asked for. deinit is the last call before the library is unloaded.
    bool (*init)(const char* plugin_path);
    void (*deinit)(void);
    // Null for an unknown factory id, so the result must be checked before it is cast.
    const void* (*get_factory)(const char* factory_id);
};
using clap_plugin_entry_t = clap_plugin_entry;

// ---------------------------------------------------------------- audio-ports

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
// Compare port types with strcmp and not by address, since host and plug-in each hold their own
// copy of the text.
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

// Bits for clap_audio_port_info.flags. The main port is the one at index 0, and preferring 64 bits
// makes sense only along with supporting them: a main port with both has 1 + 2 + 4 = 7.
enum : uint32_t {
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info {
    // Names the port independently of its index, and is what in_place_pair refers to.
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;  // CLAP_PORT_MONO, CLAP_PORT_STEREO, or null
    // The id of a port in the other direction with which this one may share a buffer. With a pair
    // set, input and output pointers can be equal, so processing must not write a sample before it
    // has read it.
    clap_id in_place_pair;  // CLAP_INVALID_ID: none
};
using clap_audio_port_info_t = clap_audio_port_info;

struct clap_plugin_audio_ports {
    // Inputs and outputs are numbered apart: index 0 with is_input true and index 0 with is_input
    // false are two ports. The caller owns the info struct that get fills.
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
};
using clap_plugin_audio_ports_t = clap_plugin_audio_ports;

// ---------------------------------------------------------------- audio-ports-config

inline constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

struct clap_audio_ports_config {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    // When this is false, the main input's channel count and type have no meaning. The same holds
    // for the output fields.
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
};
using clap_audio_ports_config_t = clap_audio_ports_config;

struct clap_plugin_audio_ports_config {
    // Configurations are listed by index but selected by id. A successful select changes which
    // ports the plug-in reports, so the host has to read them again.
    uint32_t (*count)(const clap_plugin_t* plugin);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
    // Main thread, only while the plug-in is deactivated.
    bool (*select)(const clap_plugin_t* plugin, clap_id config_id);
};
using clap_plugin_audio_ports_config_t = clap_plugin_audio_ports_config;

// ---------------------------------------------------------------- params

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

using clap_param_info_flags = uint32_t;
// Bits for clap_param_info.flags. The PER_ flags refine AUTOMATABLE or MODULATABLE, and ENUM goes
// together with STEPPED. A stepped, automatable parameter has 1 + 32 = 33.
enum : clap_param_info_flags {
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

struct clap_param_info {
    // Saved with automation in host projects, so a parameter keeps its id even when its index
    // moves.
    clap_id id;
    clap_param_info_flags flags;
    // Opaque to the host, which returns it in parameter events. It stays valid until the plug-in
    // is destroyed or asks for a rescan with CLAP_PARAM_RESCAN_ALL.
    void* cookie;
    char name[CLAP_NAME_SIZE];
    // Groups separated by slashes: "Voice/Filter" puts the parameter two levels deep.
    char module[CLAP_PATH_SIZE];  // "" for the top level
    double min_value;
    double max_value;
    double default_value;
};
using clap_param_info_t = clap_param_info;

struct clap_plugin_params {
    // Main thread.
    uint32_t (*count)(const clap_plugin_t* plugin);
    // Takes an index from 0 to count - 1, while the functions below take the parameter's id.
    // Mixing the two goes unnoticed as long as ids happen to equal indices.
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // The capacity includes the terminating zero: "-6.0 dB" is 7 bytes and needs 8.
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                          double* out_value);
    // Active: audio thread; inactive: main thread. Never while process runs.
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
};
using clap_plugin_params_t = clap_plugin_params;

using clap_param_rescan_flags = uint32_t;
// Says what the host must read again. ALL is a bit of its own, 8, and not the sum of the others;
// it stands for a changed parameter list and calls for a deactivated plug-in.
enum : clap_param_rescan_flags {
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

using clap_param_clear_flags = uint32_t;
// Here too ALL is a separate bit, with the value 1, so testing for AUTOMATIONS alone misses a
// request to clear everything.
enum : clap_param_clear_flags {
    CLAP_PARAM_CLEAR_ALL = 1u << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1u << 2,
};

struct clap_host_params {
    void (*rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    void (*clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    // Any thread but the audio thread: asks for a process or params.flush call soon.
    void (*request_flush)(const clap_host_t* host);
};
using clap_host_params_t = clap_host_params;

// ---------------------------------------------------------------- state

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

struct clap_plugin_state {
    // The host treats the bytes as opaque, so load has to recognise whatever save wrote, also in
    // projects saved by earlier releases.
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
};
using clap_plugin_state_t = clap_plugin_state;

struct clap_host_state {
    // For changes the host cannot see. A parameter change sent as an event already implies that
    // the state is dirty.
    void (*mark_dirty)(const clap_host_t* host);
};
using clap_host_state_t = clap_host_state;

// ---------------------------------------------------------------- latency, tail

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

struct clap_plugin_latency {
    uint32_t (*get)(const clap_plugin_t* plugin);  // samples
};
using clap_plugin_latency_t = clap_plugin_latency;

struct clap_host_latency {
    // Latency may change only during activate, so an active plug-in first calls request_restart
    // and reports the change when it is activated again.
    void (*changed)(const clap_host_t* host);
};
using clap_host_latency_t = clap_host_latency;

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

struct clap_plugin_tail {
    // How long sound goes on after the input falls silent: half a second at 48000 Hz is 24000.
    uint32_t (*get)(const clap_plugin_t* plugin);  // samples; UINT32_MAX: infinite
};
using clap_plugin_tail_t = clap_plugin_tail;

struct clap_host_tail {
    void (*changed)(const clap_host_t* host);
};
using clap_host_tail_t = clap_host_tail;

// ---------------------------------------------------------------- render

inline constexpr char CLAP_EXT_RENDER[] = "clap.render";

using clap_plugin_render_mode = int32_t;
enum : clap_plugin_render_mode {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

struct clap_plugin_render {
    // True means the plug-in cannot run faster than real time, for example because it depends on
    // hardware, so the host must not switch it to offline rendering.
    bool (*has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    bool (*set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
};
using clap_plugin_render_t = clap_plugin_render;

// ---------------------------------------------------------------- remote-controls

inline constexpr char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
// Hosts built before the extension was final ask under this id.
inline constexpr char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";

// Part of the layout, not a tunable limit: the page embeds this many 4-byte ids, and another
// number would move is_for_preset.
inline constexpr uint32_t CLAP_REMOTE_CONTROLS_COUNT = 8;

struct clap_remote_controls_page {
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    // Position matters, as each slot stands for one physical control. An empty slot in the middle
    // stays there and the later ids do not move up.
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];  // CLAP_INVALID_ID: unused slot
    bool is_for_preset;
};
using clap_remote_controls_page_t = clap_remote_controls_page;

struct clap_plugin_remote_controls {
    uint32_t (*count)(const clap_plugin_t* plugin);
    bool (*get)(const clap_plugin_t* plugin, uint32_t page_index, clap_remote_controls_page_t* page);
};
using clap_plugin_remote_controls_t = clap_plugin_remote_controls;

struct clap_host_remote_controls {
    void (*changed)(const clap_host_t* host);
    // Takes the page_id of a page and not its index.
    void (*suggest_page)(const clap_host_t* host, clap_id page_id);
};
using clap_host_remote_controls_t = clap_host_remote_controls;

// ---------------------------------------------------------------- gui

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";

using clap_hwnd = void*;
using clap_nsview = void*;
using clap_xwnd = unsigned long;

// api says which union member is valid, so compare it before reading one. unsigned long has 4
// bytes on 64-bit Windows, yet the pointers keep the union at 8.
struct clap_window {
    const char* api;
    union {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};
using clap_window_t = clap_window;

// The two ratio fields count only when preserve_aspect_ratio is true: 16 and 9 make a window 800
// wide 450 high.
struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};
using clap_gui_resize_hints_t = clap_gui_resize_hints;

// Every call on the main thread.
struct clap_plugin_gui {
    // create comes after the api has been chosen and before the calls that size, attach or show
    // the window. destroy ends the sequence, after which create may be called again.
    bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin_t* plugin);
    bool (*set_scale)(const clap_plugin_t* plugin, double scale);
    bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin_t* plugin);
    bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // width and height go in as the size the host proposes and come out as the nearest size that
    // works. Nothing is resized until set_size.
    bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    // For an embedded window only; a floating one gets set_transient, which keeps it above the
    // given window without placing it inside.
    bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool (*show)(const clap_plugin_t* plugin);
    bool (*hide)(const clap_plugin_t* plugin);
};
using clap_plugin_gui_t = clap_plugin_gui;

struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host_t* host);
    bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host_t* host);
    bool (*request_hide)(const clap_host_t* host);
    // When was_destroyed is true, the host must still call the plug-in's gui destroy to confirm
    // it.
    void (*closed)(const clap_host_t* host, bool was_destroyed);
};
using clap_host_gui_t = clap_host_gui;

// ---------------------------------------------------------------- timer-support

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support {
    void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
};
using clap_plugin_timer_support_t = clap_plugin_timer_support;

struct clap_host_timer_support {
    // The host picks the id and writes it to timer_id; on_timer receives the same id, which tells
    // several timers apart. A period of 20 asks for about 50 calls a second, but the host may use
    // a longer one.
    bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
};
using clap_host_timer_support_t = clap_host_timer_support;

// ---------------------------------------------------------------- posix-fd-support

inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

using clap_posix_fd_flags_t = uint32_t;
enum : clap_posix_fd_flags_t {
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support {
    // Called again for as long as the descriptor is ready. A writable one would therefore fire
    // without end, so drop CLAP_POSIX_FD_WRITE through modify_fd when nothing waits to be sent.
    void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
};
using clap_plugin_posix_fd_support_t = clap_plugin_posix_fd_support;

struct clap_host_posix_fd_support {
    bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd)(const clap_host_t* host, int fd);
};
using clap_host_posix_fd_support_t = clap_host_posix_fd_support;

// ---------------------------------------------------------------- presets

// A host lists presets through the factory and loads one through the
// plug-in's preset-load extension, with the location and key the factory gave.
inline constexpr char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
inline constexpr char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

// load_key picks one preset out of a location that holds several; it may be null where the
// location is itself a single preset.
struct clap_plugin_preset_load {
    // Main thread.
    bool (*from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                          const char* load_key);
};
using clap_plugin_preset_load_t = clap_plugin_preset_load;

// Both calls repeat the kind, location and key of the request, so the host can match the answer to
// it. os_error is 0 when the failure did not come from the system.
struct clap_host_preset_load {
    void (*on_error)(const clap_host_t* host, uint32_t location_kind, const char* location, const char* load_key,
                     int32_t os_error, const char* msg);
    void (*loaded)(const clap_host_t* host, uint32_t location_kind, const char* location, const char* load_key);
};
using clap_host_preset_load_t = clap_host_preset_load;

inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] = "clap.preset-discovery-factory/draft-2";

enum : uint32_t {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,    // location: a file or folder path
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,  // location: null, inside the plug-in
};

enum : uint32_t {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1u << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1u << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1u << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1u << 3,
};

// The same id text can exist in several plug-in formats, so compare abi as well as id.
struct clap_universal_plugin_id {
    const char* abi;  // "clap", "vst3", ...
    const char* id;
};
using clap_universal_plugin_id_t = clap_universal_plugin_id;

using clap_timestamp = uint64_t;  // seconds since 1970; 0: unknown

// Metadata is pushed and not returned: each begin_preset opens a preset, and the calls after it
// describe that one until the next begin_preset. A file with three presets gives three
// begin_preset calls, each with its own load_key.
struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void (*on_error)(const clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                     const char* error_message);
    // Before any metadata of a preset; false: stop calling back.
    bool (*begin_preset)(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                         const char* load_key);
    void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver* receiver,
                          const clap_universal_plugin_id_t* plugin_id);
    void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver* receiver, const char* soundpack_id);
    // A preset without flags of its own takes those of the location it was found in.
    void (*set_flags)(const clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void (*add_creator)(const clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void (*set_description)(const clap_preset_discovery_metadata_receiver* receiver, const char* description);
    void (*set_timestamps)(const clap_preset_discovery_metadata_receiver* receiver, clap_timestamp creation_time,
                           clap_timestamp modification_time);
    void (*add_feature)(const clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void (*add_extra_info)(const clap_preset_discovery_metadata_receiver* receiver, const char* key,
                           const char* value);
};
using clap_preset_discovery_metadata_receiver_t = clap_preset_discovery_metadata_receiver;

struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;     // optional
    const char* file_extension;  // no dot
};
using clap_preset_discovery_filetype_t = clap_preset_discovery_filetype;

struct clap_preset_discovery_location {
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location;
};
using clap_preset_discovery_location_t = clap_preset_discovery_location;

// Left incomplete on purpose of use: only a pointer to it appears, in declare_soundpack.
struct clap_preset_discovery_soundpack;

struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;  // optional
};
using clap_preset_discovery_provider_descriptor_t = clap_preset_discovery_provider_descriptor;

struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    // The provider declares its file types and locations to the indexer from here. get_metadata
    // may be called only after this has returned true.
    bool (*init)(const clap_preset_discovery_provider* provider);
    void (*destroy)(const clap_preset_discovery_provider* provider);
    bool (*get_metadata)(const clap_preset_discovery_provider* provider, uint32_t location_kind, const char* location,
                         const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void* (*get_extension)(const clap_preset_discovery_provider* provider, const char* extension_id);
};
using clap_preset_discovery_provider_t = clap_preset_discovery_provider;

struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool (*declare_filetype)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_filetype_t* filetype);
    bool (*declare_location)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_location_t* location);
    bool (*declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_soundpack* soundpack);
    const void* (*get_extension)(const clap_preset_discovery_indexer* indexer, const char* extension_id);
};
using clap_preset_discovery_indexer_t = clap_preset_discovery_indexer;

// Every function thread-safe.
struct clap_preset_discovery_factory {
    uint32_t (*count)(const clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t* (*get_descriptor)(const clap_preset_discovery_factory* factory,
                                                                          uint32_t index);
    // Returns a provider that is not yet initialised, or null on failure. provider_id is the id
    // from a descriptor, and the indexer has to outlive the provider.
    const clap_preset_discovery_provider_t* (*create)(const clap_preset_discovery_factory* factory,
                                                      const clap_preset_discovery_indexer_t* indexer,
                                                      const char* provider_id);
};
using clap_preset_discovery_factory_t = clap_preset_discovery_factory;

}  // extern "C"

// ---------------------------------------------------------------- layout checks
// Hosts and plug-ins built by other compilers read these byte for byte; the
// numbers hold for the 64-bit targets we ship (LP64 and LLP64).

static_assert(sizeof(void*) == 8, "these layout checks assume a 64-bit target");
static_assert(sizeof(clap_version) == 12);
// 4 + 4 + 2 + 2 + 4 = 16, with no padding.
static_assert(sizeof(clap_event_header) == 16);
static_assert(offsetof(clap_event_header, time) == 4);
static_assert(offsetof(clap_event_header, space_id) == 8);
static_assert(offsetof(clap_event_header, type) == 10);
static_assert(offsetof(clap_event_header, flags) == 12);
// param_id ends at 20 and the pointer needs a multiple of 8, so cookie starts at 24. key ends at
// 42, so the double starts at 48 and the struct ends at 56.
static_assert(offsetof(clap_event_param_value, param_id) == 16);
static_assert(offsetof(clap_event_param_value, cookie) == 24);
static_assert(offsetof(clap_event_param_value, note_id) == 32);
static_assert(offsetof(clap_event_param_value, port_index) == 36);
static_assert(offsetof(clap_event_param_value, channel) == 38);
static_assert(offsetof(clap_event_param_value, key) == 40);
static_assert(offsetof(clap_event_param_value, value) == 48);
static_assert(sizeof(clap_event_param_value) == 56);
static_assert(offsetof(clap_event_param_mod, amount) == 48);
static_assert(sizeof(clap_event_param_mod) == 56);
static_assert(sizeof(clap_event_param_gesture) == 20);
static_assert(sizeof(clap_audio_buffer) == 32);
static_assert(offsetof(clap_audio_buffer, channel_count) == 16);
static_assert(offsetof(clap_audio_buffer, constant_mask) == 24);
// frames_count ends at 12 and transport starts at 16. From there three pointers, two counts and
// two pointers take 24 + 8 + 16 bytes, which gives 64.
static_assert(sizeof(clap_process) == 64);
static_assert(offsetof(clap_process, frames_count) == 8);
static_assert(offsetof(clap_process, audio_inputs) == 24);
static_assert(offsetof(clap_process, audio_inputs_count) == 40);
static_assert(offsetof(clap_process, in_events) == 48);
static_assert(sizeof(clap_host) == 88);
static_assert(offsetof(clap_host, host_data) == 16);
static_assert(offsetof(clap_host, get_extension) == 56);
static_assert(sizeof(clap_plugin_descriptor) == 88);
static_assert(offsetof(clap_plugin_descriptor, id) == 16);
static_assert(offsetof(clap_plugin_descriptor, features) == 80);
static_assert(sizeof(clap_plugin) == 96);
// Two data pointers and seven function pointers come before process: 9 * 8 = 72. A function
// inserted ahead of it would make hosts call the wrong one.
static_assert(offsetof(clap_plugin, process) == 72);
static_assert(sizeof(clap_plugin_entry) == 40);
static_assert(offsetof(clap_plugin_entry, init) == 16);
static_assert(sizeof(clap_audio_port_info) == 288);
// A 4-byte id and 256 bytes of name put flags at 260. channel_count ends at 268, so the pointer
// moves on to 272.
static_assert(offsetof(clap_audio_port_info, flags) == 260);
static_assert(offsetof(clap_audio_port_info, port_type) == 272);
static_assert(offsetof(clap_audio_port_info, in_place_pair) == 280);
static_assert(offsetof(clap_audio_ports_config, input_port_count) == 260);
static_assert(offsetof(clap_audio_ports_config, main_input_port_type) == 280);
static_assert(sizeof(clap_audio_ports_config) == 304);
static_assert(offsetof(clap_param_info, cookie) == 8);
static_assert(offsetof(clap_param_info, name) == 16);
static_assert(offsetof(clap_param_info, module) == 16 + CLAP_NAME_SIZE);
static_assert(offsetof(clap_param_info, min_value) == 16 + CLAP_NAME_SIZE + CLAP_PATH_SIZE);
// The last 24 bytes are the three doubles, which makes 1320 in all.
static_assert(sizeof(clap_param_info) == 16 + CLAP_NAME_SIZE + CLAP_PATH_SIZE + 24);
static_assert(offsetof(clap_remote_controls_page, page_id) == CLAP_NAME_SIZE);
static_assert(offsetof(clap_remote_controls_page, param_ids) == 2 * CLAP_NAME_SIZE + 4);
// The closing 4 bytes are the bool and three bytes of padding: 512 + 4 + 32 + 4 = 552.
static_assert(sizeof(clap_remote_controls_page) == 2 * CLAP_NAME_SIZE + 4 + 4 * CLAP_REMOTE_CONTROLS_COUNT + 4);
static_assert(sizeof(clap_window) == 16);
static_assert(sizeof(clap_gui_resize_hints) == 12);
// One data pointer and ten function pointers; a callback added or lost shows up here.
static_assert(sizeof(clap_preset_discovery_metadata_receiver) == 11 * 8);
static_assert(sizeof(clap_preset_discovery_location) == 32);
static_assert(offsetof(clap_preset_discovery_provider_descriptor, id) == 16);
static_assert(sizeof(clap_preset_discovery_provider) == 48);
static_assert(offsetof(clap_preset_discovery_indexer, indexer_data) == 48);
static_assert(sizeof(clap_preset_discovery_indexer) == 88);
