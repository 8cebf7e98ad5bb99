/*
 * Acts as a small CLAP host to list, show, save and delete presets. Discovery starts the plug-in's
 * provider, which first declares its locations to an Indexer and then reports presets to a
 * Receiver; the results end up in one catalogue, factory presets ahead of user ones. The commands
 * look names up in a freshly made catalogue, so they see the preset folder as it is at that
 * moment. Showing and saving also start a plug-in instance of their own to hold the values. Saving
 * and deleting touch the disk only after their checks have passed.
 */
#include "presets.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <ostream>

#include <nlohmann/json.hpp>

#include "output_file.h"
#include "param_names.h"
#include "render.h"
#include "state/preset_store.h"
#include "tool_error.h"

namespace veltrano::tool {
namespace {

namespace fs = std::filesystem;

// Leaves factory false and load_key empty, which is what sends load_preset down its file branch.
PresetEntry file_entry(std::string name, std::string file) {
    PresetEntry entry;
    entry.name = std::move(name);
    entry.file = std::move(file);
    return entry;
}

// Records what the provider declares, as a host's indexer does.
struct Indexer {
    // Borrowed: the catalogue must outlive the provider, which may call back through here.
    PresetCatalogue* catalogue;
    // Tells discover_presets whether to ask for the presets inside the plug-in; that location has
    // no path worth recording.
    bool has_factory_location = false;

    // The callbacks are plain C function pointers and capture nothing, so they find their object
    // through indexer_data.
    static Indexer& of(const clap_preset_discovery_indexer_t* i) { return *static_cast<Indexer*>(i->indexer_data); }
    // The table stores this object's own address, so an Indexer must stay where it was built; a
    // copy's callbacks would still write through the first one.
    clap_preset_discovery_indexer_t clap{
        .clap_version = CLAP_VERSION,
        .name = "veltrano-comp",
        .vendor = nullptr,
        .url = nullptr,
        .version = nullptr,
        .indexer_data = this,
        .declare_filetype = [](const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_filetype_t* f) {
            // The text is copied into the catalogue, so the provider's pointer is not kept. If
            // several file types are declared, the last one with an extension wins.
            if (f != nullptr && f->file_extension != nullptr) of(i).catalogue->extension = f->file_extension;
            return true;
        },
        .declare_location = [](const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* l) {
            // Returning false tells the provider that the declaration was refused.
            if (l == nullptr) return false;
            if (l->kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) of(i).has_factory_location = true;
            // A file location's path becomes the user folder, and a later declaration replaces an
            // earlier one.
            if (l->kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && l->location != nullptr)
                of(i).catalogue->user_folder = l->location;
            return true;
        },
        .declare_soundpack = [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack*) {
            // Sound packs are accepted and ignored, so a provider that declares some does not see
            // a failure.
            return true;
        },
        .get_extension = [](const clap_preset_discovery_indexer_t*, const char*) -> const void* { return nullptr; },
    };
};

// Collects the presets of one location and any error reported for it.
struct Receiver {
    // One entry per begin_preset call, in the order the provider reports them.
    std::vector<PresetEntry> found;
    // Keeps the last message only; it stays empty when on_error was never called.
    std::string error;

    static Receiver& of(const clap_preset_discovery_metadata_receiver_t* r) {
        return *static_cast<Receiver*>(r->receiver_data);
    }
    // Holds this object's address just as the Indexer's table does, so a Receiver must not be
    // copied or moved while in use.
    clap_preset_discovery_metadata_receiver_t clap{
        .receiver_data = this,
        .on_error = [](const clap_preset_discovery_metadata_receiver_t* r, int32_t, const char* message) {
            of(r).error = message ? message : "unreadable";
        },
        .begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key) {
            // Name and key are copied at once, and null becomes an empty string. Whether the
            // preset is a factory one is not known here; discover_presets sets that afterwards.
            PresetEntry& entry = of(r).found.emplace_back();
            entry.name = name ? name : "";
            entry.load_key = key ? key : "";
            return true;
        },
        .add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t*, const clap_universal_plugin_id_t*) {},
        .set_soundpack_id = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {},
        .set_flags = [](const clap_preset_discovery_metadata_receiver_t*, uint32_t) {},
        .add_creator = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {},
        .set_description = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {},
        .set_timestamps = [](const clap_preset_discovery_metadata_receiver_t*, clap_timestamp, clap_timestamp) {},
        .add_feature = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {},
        .add_extra_info = [](const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {},
    };
};

// The provider's user presets, one file at a time, sorted by name.
std::vector<PresetEntry> user_presets(const clap_preset_discovery_provider_t& provider, const PresetCatalogue& catalogue) {
    std::vector<PresetEntry> presets;
    // The error code keeps a missing or unreadable folder from throwing: the loop ends and
    // whatever was gathered so far is returned, possibly nothing.
    std::error_code ec;
    for (fs::directory_iterator it(catalogue.user_folder, ec), end; !ec && it != end; it.increment(ec)) {
        // extension() includes the dot while the catalogue's extension does not, hence the added
        // one.
        if (it->path().extension() != "." + catalogue.extension) continue;
        // A new Receiver for each file keeps one file's presets and error from being taken for the
        // next one's.
        Receiver receiver;
        const bool read = provider.get_metadata(&provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, it->path().c_str(),
                                                &receiver.clap);
        // Starts out named after the file's stem, so an unreadable file still has a name to be
        // listed and deleted by.
        PresetEntry entry = file_entry(it->path().stem().string(), it->path().string());
        // A user file must hold exactly one preset. With none or several, or a failed read, the
        // entry is marked with an error, which keeps find_preset from choosing it by name.
        if (read && receiver.found.size() == 1)
            entry.name = receiver.found.front().name;
        else
            entry.error = receiver.error.empty() ? "unreadable" : receiver.error;
        presets.push_back(std::move(entry));
    }
    // Compares bytes, so capitals sort ahead of small letters: "Zap" comes before "bass".
    std::ranges::sort(presets, {}, &PresetEntry::name);
    return presets;
}

// Returns the first match, so a factory preset hides a user preset of the same name. The pointer
// leads into the catalogue and is good only while that lives unchanged; null means no match.
const PresetEntry* find_by_name(const PresetCatalogue& catalogue, std::string_view name) {
    const auto found = std::ranges::find(catalogue.presets, name, &PresetEntry::name);
    return found != catalogue.presets.end() ? &*found : nullptr;
}

// Leaves out entries with an error, since find_preset would refuse them by name. Presets A and B
// read as "A", "B".
std::string names_of(const PresetCatalogue& catalogue) {
    std::string names;
    for (const PresetEntry& preset : catalogue.presets)
        if (preset.error.empty()) names += (names.empty() ? "\"" : ", \"") + preset.name + "\"";
    return names.empty() ? "none" : names;
}

// The preset file for the plug-in's state document: its name, version and
// parameters, in that order and as compact as the document itself.
std::string preset_document(std::string_view state_document, std::string_view name) {
    // With exceptions turned off, malformed text yields a discarded value, which is no object and
    // so fails the next check. The ordered type keeps keys in the order they are inserted or read.
    const auto state = nlohmann::ordered_json::parse(state_document, nullptr, false);
    if (!state.is_object() || !state.contains("params")) throw ToolError("the plug-in saved no state document");
    nlohmann::ordered_json preset;
    preset["name"] = name;
    // A document without a version gives an empty one.
    preset["version"] = state.value("version", "");
    preset["params"] = state["params"];
    // Without an indent argument dump writes everything on one line.
    return preset.dump();
}

// Loads the preset into an instance of its own and reads the values back from it, so what is
// printed is the plug-in's own wording of each value.
void show_preset(const ClapLibrary& library, const PresetEntry& preset, std::ostream& out) {
    ClapPlugin plugin(library);
    load_preset(plugin, preset);
    const auto ids = param_string_ids(plugin);
    out << "Preset \"" << preset.name << "\" (" << (preset.factory ? "factory" : preset.file) << "):\n";
    for (const ParamInfo& param : plugin.params()) {
        // A parameter without a string id is listed under its display name.
        const auto id = ids.find(param.id);
        out << "  " << std::left << std::setw(13) << (id != ids.end() ? id->second : param.name)
            << plugin.value_text(param.id, plugin.value(param.id)) << "\n";
    }
}

// Everything that can be refused is refused before the folder is created: the name, a clash with a
// listed preset, a clash of file names, then the state and settings.
void save_preset(const ClapLibrary& library, const PresetOptions& options, std::ostream& out) {
    // A name that comes back altered is refused too, so a preset is never saved under a name other
    // than the one typed.
    const auto name = fw::preset_name(options.name);
    if (!name || *name != options.name)
        throw UsageError("a preset name needs a printable character, no control characters or spaces around it, and at "
                         "most " + std::to_string(fw::kMaxPresetNameBytes) + " bytes");
    const PresetCatalogue catalogue = discover_presets(library);
    if (catalogue.user_folder.empty()) throw ToolError("the plug-in knows no user preset folder (is HOME set?)");
    // Factory presets count as well, so a saved preset cannot be hidden behind one of them in
    // find_by_name.
    if (find_by_name(catalogue, *name)) throw UsageError("a preset named \"" + *name + "\" exists already");
    const fs::path file = fs::path(catalogue.user_folder) / (fw::preset_file_stem(*name) + "." + catalogue.extension);
    std::error_code ec;
    // symlink_status looks at the link itself, so even a link that leads nowhere counts as a file
    // in the way.
    if (fs::exists(fs::symlink_status(file, ec)))
        throw UsageError("'" + file.string() + "' exists already (another preset's name gives the same file name)");

    ClapPlugin plugin(library);
    // The state file goes in first and the settings on top, so a setting given by the user
    // overrides the file. Without a state file the settings start from the new instance's own
    // values.
    if (options.state_file) plugin.load_state(wrap_state_document(read_text_file(*options.state_file)));
    apply_settings(plugin, options.settings);
    const auto state = unwrap_state_document(plugin.save_state());
    if (!state) throw ToolError("the plug-in saved no state document");
    // The document is built here, before anything is created, so a plug-in state without
    // parameters leaves no trace on disk.
    const std::vector<OutputFile> outputs = {{"preset", file.string(), preset_document(*state, *name)}};
    check_outputs(outputs);
    // Returns false for a folder that already exists, so the error code is what tells success from
    // failure.
    fs::create_directories(catalogue.user_folder, ec);
    if (ec) throw ToolError("cannot create '" + catalogue.user_folder + "': " + ec.message());
    write_output_files(outputs);
    out << "Saved preset \"" << *name << "\" to " << file.string() << "\n";
}

void delete_preset(const ClapLibrary& library, std::string_view name, std::ostream& out) {
    const PresetCatalogue catalogue = discover_presets(library);
    const PresetEntry* preset = nullptr;
    // Looks among user presets only, rather than through find_by_name, so one that shares a
    // factory preset's name can still be deleted. Unreadable entries match as well, by their file
    // stem.
    for (const PresetEntry& entry : catalogue.presets)
        if (!entry.factory && entry.name == name) preset = &entry;
    if (preset == nullptr) {
        const PresetEntry* factory = find_by_name(catalogue, name);
        throw UsageError(factory ? "factory presets cannot be deleted"
                                 : "no user preset is named \"" + std::string(name) + "\"");
    }
    std::error_code ec;
    // Only a regular file is removed, not a link or a folder. remove also returns false when
    // nothing was there, without an error code, and the message then ends without a reason.
    if (!fs::is_regular_file(fs::symlink_status(preset->file, ec)) || !fs::remove(preset->file, ec))
        throw ToolError("cannot delete '" + preset->file + "'" + (ec ? ": " + ec.message() : std::string()));
    out << "Deleted preset \"" << preset->name << "\" (" << preset->file << ")\n";
}

}  // namespace

// Runs the discovery protocol in its order: create the provider, let it declare its locations in
// init, then ask for the metadata of each location.
PresetCatalogue discover_presets(const ClapLibrary& library) {
    const auto* factory =
        static_cast<const clap_preset_discovery_factory_t*>(library.other_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (factory == nullptr || factory->count(factory) == 0) throw ToolError("the plug-in offers no preset discovery");
    PresetCatalogue catalogue;
    Indexer indexer{&catalogue};
    // Only the first provider the factory lists is used.
    const auto* desc = factory->get_descriptor(factory, 0);
    const clap_preset_discovery_provider_t* provider = desc ? factory->create(factory, &indexer.clap, desc->id) : nullptr;
    if (provider == nullptr) throw ToolError("the plug-in's preset provider did not start");
    // Destroys the provider on every way out, including the throw when init fails. Being declared
    // after the indexer it is destroyed before it, so the provider never outlives the callbacks it
    // was given.
    struct Destroy {
        const clap_preset_discovery_provider_t* p;
        ~Destroy() { p->destroy(p); }
    } destroy{provider};
    // The provider declares its file type and locations during this call, so the indexer's flag
    // and the catalogue's folder and extension mean nothing before it.
    if (!provider->init(provider)) throw ToolError("the plug-in's preset provider did not start");

    Receiver factory_presets;
    // Presets inside the plug-in have no path, so the location is null and each preset is told
    // apart by its load key.
    if (indexer.has_factory_location)
        provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &factory_presets.clap);
    // Factory presets go in first; find_by_name relies on that order to prefer them.
    for (PresetEntry& preset : factory_presets.found) {
        preset.factory = true;
        catalogue.presets.push_back(std::move(preset));
    }
    if (!catalogue.user_folder.empty())
        for (PresetEntry& preset : user_presets(*provider, catalogue)) catalogue.presets.push_back(std::move(preset));
    return catalogue;
}

// Returns a copy, so the catalogue may be a temporary, as it is in run_preset_command. Names are
// tried before paths, and an entry with an error is passed over as if it were absent.
PresetEntry find_preset(const PresetCatalogue& catalogue, std::string_view name_or_file) {
    if (const PresetEntry* preset = find_by_name(catalogue, name_or_file); preset && preset->error.empty()) return *preset;
    std::error_code ec;
    if (fs::is_regular_file(fs::path(name_or_file), ec))
        return file_entry(std::string(name_or_file), std::string(name_or_file));
    throw UsageError("no preset is named \"" + std::string(name_or_file) + "\" and no such file exists; the presets are " +
                     names_of(catalogue));
}

void load_preset(ClapPlugin& plugin, const PresetEntry& preset) {
    const auto* ext = plugin.extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    if (ext == nullptr) throw ToolError("the plug-in offers no preset loading");
    // A factory preset is addressed by its load key with no path, a user preset by its path with
    // no key.
    const bool loaded = preset.factory ? ext->from_location(plugin.clap(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                                                            nullptr, preset.load_key.c_str())
                                       : ext->from_location(plugin.clap(), CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                            preset.file.c_str(), nullptr);
    if (!loaded) throw ToolError("the plug-in could not load the preset \"" + preset.name + "\"" +
                                 (preset.factory ? "" : " from '" + preset.file + "'"));
}

void print_presets(const PresetCatalogue& catalogue, std::ostream& out) {
    out << "Factory presets:\n";
    for (const PresetEntry& preset : catalogue.presets)
        if (preset.factory) out << "  " << preset.name << "\n";
    out << "User presets (" << (catalogue.user_folder.empty() ? "no folder known" : catalogue.user_folder) << "):\n";
    // Counts unreadable files too, so the hint at the end appears only when the folder yields no
    // entry.
    size_t users = 0;
    for (const PresetEntry& preset : catalogue.presets) {
        if (preset.factory) continue;
        ++users;
        // The width holds for the next item only and pads short names; one longer than 28
        // characters pushes its file name to the right.
        out << "  " << std::left << std::setw(28) << preset.name
            << (preset.error.empty() ? fs::path(preset.file).filename().string() : "unreadable: " + preset.error)
            << "\n";
    }
    if (users == 0) out << "  none yet (veltrano-comp preset save NAME, or Save As in the editor)\n";
}

// Each action discovers the presets anew, so no catalogue is carried over from one command to the
// next.
void run_preset_command(const ClapLibrary& library, const PresetOptions& options, std::ostream& out) {
    switch (options.action) {
        case PresetAction::List: print_presets(discover_presets(library), out); break;
        case PresetAction::Show: show_preset(library, find_preset(discover_presets(library), options.name), out); break;
        case PresetAction::Save: save_preset(library, options, out); break;
        case PresetAction::Delete: delete_preset(library, options.name, out); break;
    }
}

}  // namespace veltrano::tool
