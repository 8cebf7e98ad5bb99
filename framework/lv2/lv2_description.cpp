#include "lv2/lv2_description.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include <lv2/atom/atom.h>

#include "lv2/lv2_ports.h"
#include "state/state_document.h"

namespace fw::lv2 {
namespace {

constexpr std::string_view kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string iri(std::string_view uri) {
    std::string out;
    out.reserve(uri.size() + 2);
    out.append(1, '<').append(uri).append(1, '>');
    return out;
}

// A number as Turtle reads it: the state document's shortest round-trip
// text, which is a valid decimal or double literal.
std::string number(float value) { return json_number(value); }

// Channel names and designations for the stereo and mono groups.
struct ChannelName {
    std::string_view suffix;
    std::string_view label;
    std::string_view designation;
};
constexpr ChannelName kStereo[] = {{"l", "L", "pg:left"}, {"r", "R", "pg:right"}};
constexpr ChannelName kMono[] = {{"", "", "pg:center"}};

std::span<const ChannelName> channel_names(uint32_t channels) {
    return channels == 2 ? std::span<const ChannelName>(kStereo) : std::span<const ChannelName>(kMono);
}

struct AudioGroup {
    std::string_view symbol;  // group and port symbol stem
    std::string_view name;
    bool input;
    bool sidechain;
};

std::string group_uri(std::string_view plugin, std::string_view symbol) {
    return iri(std::string(plugin) + "#" + std::string(symbol));
}

// Each port is one bracketed block; the caller joins them into lv2:port's list.
using PortBlocks = std::vector<std::string>;

void add_audio_ports(PortBlocks& blocks, std::string_view plugin, const AudioGroup& group, uint32_t first_index,
                     uint32_t channels) {
    const auto names = channel_names(channels);
    for (uint32_t c = 0; c < channels; ++c) {
        const ChannelName& ch = c < names.size() ? names[c] : names.back();
        std::string symbol(group.symbol);
        if (!ch.suffix.empty()) symbol.append(1, '_').append(ch.suffix);
        std::string name(group.name);
        if (!ch.label.empty()) name.append(1, ' ').append(ch.label);
        std::ostringstream out;
        out << "    [\n"
            << "        a lv2:AudioPort , " << (group.input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
            << "        lv2:index " << first_index + c << " ;\n"
            << "        lv2:symbol " << literal(symbol) << " ;\n"
            << "        lv2:name " << literal(name) << " ;\n"
            << "        pg:group " << group_uri(plugin, group.symbol) << " ;\n"
            << "        lv2:designation " << ch.designation << " ;\n";
        if (group.sidechain) out << "        lv2:portProperty lv2:isSideChain , lv2:connectionOptional ;\n";
        out << "    ]";
        blocks.push_back(out.str());
    }
}

void write_group(std::ostream& out, std::string_view plugin, const AudioGroup& group, uint32_t channels) {
    out << group_uri(plugin, group.symbol) << "\n"
        << "    a " << (channels == 2 ? "pg:StereoGroup" : "pg:MonoGroup") << " , "
        << (group.input ? "pg:InputGroup" : "pg:OutputGroup") << " ;\n"
        << "    lv2:symbol " << literal(group.symbol) << " ;\n"
        << "    lv2:name " << literal(group.name) << " .\n\n";
}

// The unit a host shows beside a float value, from the value's unit suffix.
std::string unit_of(const FloatParam& p) {
    if (p.spec().text == TextStyle::HertzKilo) return "units:hz";
    if (p.spec().text == TextStyle::Percent) return "units:coef";
    const std::string_view suffix = p.unit();
    if (suffix == " dB") return "units:db";
    if (suffix == " ms") return "units:ms";
    if (suffix.empty()) return {};
    // A unit of the plug-in's own, such as a ratio's ":1".
    const std::string_view symbol = suffix.substr(suffix.find_first_not_of(' '));
    std::ostringstream unit;
    unit << "[\n            a units:Unit ;\n            units:symbol " << literal(symbol)
         << " ;\n            units:render \"%." << p.spec().decimals << "f" << suffix << "\" ;\n        ]";
    return unit.str();
}

std::string control_port(const Param& param, uint32_t index) {
    std::ostringstream out;
    out << "    [\n"
        << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << literal(param.id()) << " ;\n"
        << "        lv2:name " << literal(param.name()) << " ;\n"
        << "        lv2:default " << number(param.default_plain()) << " ;\n";
    switch (param.kind()) {
        case ParamKind::Float: {
            const auto& p = static_cast<const FloatParam&>(param);
            out << "        lv2:minimum " << number(p.spec().min) << " ;\n"
                << "        lv2:maximum " << number(p.spec().max) << " ;\n";
            if (const std::string unit = unit_of(p); !unit.empty()) out << "        units:unit " << unit << " ;\n";
            break;
        }
        case ParamKind::Bool:
            out << "        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n        lv2:portProperty lv2:toggled ;\n";
            break;
        case ParamKind::Enum: {
            const auto& p = static_cast<const EnumParam&>(param);
            out << "        lv2:minimum 0 ;\n        lv2:maximum " << p.step_count() << " ;\n"
                << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
            for (size_t i = 0; i < p.variants().size(); ++i)
                out << "        lv2:scalePoint [ rdfs:label " << literal(p.variants()[i].name) << " ; rdf:value " << i
                    << " ] ;\n";
            break;
        }
    }
    out << "    ]";
    return out.str();
}

std::string latency_port(uint32_t index) {
    std::ostringstream out;
    out << "    [\n"
        << "        a lv2:OutputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"latency\" ;\n"
        << "        lv2:name \"Latency\" ;\n"
        << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:integer , pprops:notOnGUI ;\n"
        << "        lv2:minimum 0 ;\n        lv2:maximum 0 ;\n        units:unit units:frame ;\n"
        << "    ]";
    return out.str();
}

// The display port holds one event with a record of the largest size.
constexpr size_t kDisplayPortBytes = sizeof(LV2_Atom_Sequence) + sizeof(LV2_Atom_Event) + kMaxDisplayRecordBytes;
constexpr std::string_view kDisplaySymbol = "display";

std::string display_port(uint32_t index) {
    std::ostringstream out;
    out << "    [\n"
        << "        a atom:AtomPort , lv2:OutputPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports atom:Chunk ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << literal(kDisplaySymbol) << " ;\n"
        << "        lv2:name \"Display\" ;\n"
        << "        lv2:portProperty lv2:connectionOptional , pprops:notOnGUI ;\n"
        << "        rsz:minimumSize " << kDisplayPortBytes << " ;\n"
        << "    ]";
    return out.str();
}

// One factory preset as hosts list it: the port values it sets, by symbol.
void write_preset(std::ostream& out, const std::string& plugin, const FactoryPreset& preset, size_t index,
                  std::span<const ParamEntry> entries) {
    out << iri(plugin + "#preset-" + std::to_string(index)) << "\n"
        << "    a pset:Preset ;\n"
        << "    lv2:appliesTo " << iri(plugin) << " ;\n"
        << "    rdfs:label " << literal(preset.name) << " ;\n"
        << "    lv2:port";
    const char* separator = " [\n";
    for (const PresetValue& value : preset.values) {
        const auto entry = std::ranges::find(entries, value.id, &ParamEntry::id);
        if (entry == entries.end() || !entry->in_presets) continue;
        out << separator << "        lv2:symbol " << literal(value.id) << " ;\n"
            << "        pset:value " << number(entry->param->clamp_plain(value.plain)) << "\n    ]";
        separator = " , [\n";
    }
    out << " .\n\n";
}

// The minor and micro parts of a "major.minor.micro" version, 0 where
// the version has none.
std::pair<unsigned, unsigned> minor_and_micro(std::string_view version) {
    unsigned parts[3] = {};
    size_t part = 0;
    for (const char c : version) {
        if (c == '.' && ++part == std::size(parts)) break;
        if (c >= '0' && c <= '9') parts[part] = parts[part] * 10 + unsigned(c - '0');
        else if (c != '.') break;  // a suffix such as "-rc1"
    }
    return {parts[1], parts[2]};
}

}  // namespace

std::string manifest_ttl(const PluginInfo& info, const BundleFiles& files) {
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n";
    // Hosts read the versions here, before a plug-in's own description, to
    // pick the newer of two installed copies.
    const auto [minor, micro] = minor_and_micro(info.version);
    const auto all = variants(info);
    for (size_t i = 0; i < all.size(); ++i)
        out << iri(plugin_uri(info, all[i])) << "\n"
            << "    a lv2:Plugin ;\n"
            << "    lv2:binary " << iri(files.binary) << " ;\n"
            << "    lv2:minorVersion " << minor << " ;\n"
            << "    lv2:microVersion " << micro << " ;\n"
            << "    rdfs:seeAlso " << iri(files.descriptions[i]) << " .\n\n";
    out << iri(ui_uri(info)) << "\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary " << iri(files.binary) << " ;\n"
        << "    rdfs:seeAlso ";
    for (size_t i = 0; i < all.size(); ++i) out << (i > 0 ? " , " : "") << iri(files.descriptions[i]);
    out << " .\n";
    return out.str();
}

std::string description_ttl(const PluginInfo& info, const ParamSet& params, const BundleFiles& files,
                            Variant variant) {
    const PortMap ports = port_map(info, params, variant);
    const BusLayout& layout = lv2_layout(info, variant);
    const std::string plugin = plugin_uri(info, variant);
    std::ostringstream out;
    out << kPrefixes;

    const AudioGroup input{"in", "Input", true, false};
    const AudioGroup output{"out", "Output", false, false};
    const AudioGroup sidechain{"sc", "Sidechain Input", true, true};
    write_group(out, plugin, input, layout.main_channels);
    write_group(out, plugin, output, layout.main_channels);
    if (layout.sidechain_channels > 0) write_group(out, plugin, sidechain, layout.sidechain_channels);

    // A home page names one project: the plug-in with the sidechain.
    const std::string homepage =
        variant == Variant::WithSidechain ? "    doap:homepage " + iri(info.url) + " ;\n" : std::string();
    out << iri(plugin) << "\n"
        << "    a lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n"
        << "    doap:name " << literal(plugin_name(info, variant)) << " ;\n"
        << "    rdfs:comment " << literal(info.description) << " ;\n"
        << "    doap:maintainer [ foaf:name " << literal(info.vendor) << " ; foaf:homepage " << iri(info.url)
        << " ; foaf:mbox " << iri("mailto:" + std::string(info.email)) << " ] ;\n"
        << homepage
        << "    doap:release [ doap:revision " << literal(info.version) << " ] ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    pg:mainInput " << group_uri(plugin, input.symbol) << " ;\n"
        << "    pg:mainOutput " << group_uri(plugin, output.symbol) << " ;\n"
        << "    ui:ui " << iri(ui_uri(info)) << " ;\n"
        << "    lv2:port\n";

    PortBlocks blocks;
    add_audio_ports(blocks, plugin, input, ports.main_in(0), layout.main_channels);
    add_audio_ports(blocks, plugin, output, ports.main_out(0), layout.main_channels);
    add_audio_ports(blocks, plugin, sidechain, ports.sidechain_in(0), layout.sidechain_channels);
    blocks.push_back(latency_port(ports.latency()));
    const auto entries = params.param_map();
    for (uint32_t i = 0; i < entries.size(); ++i) blocks.push_back(control_port(*entries[i].param, ports.param(i)));
    blocks.push_back(display_port(ports.display()));
    for (size_t i = 0; i < blocks.size(); ++i) out << (i > 0 ? " ,\n" : "") << blocks[i];
    out << " .\n\n";

    for (size_t i = 0; i < info.factory_presets.size(); ++i)
        write_preset(out, plugin, info.factory_presets[i], i, entries);

    // Every description holds the whole editor, so a host that reads only
    // one plug-in's file still finds it; the same statements twice are one.
    out << iri(ui_uri(info)) << "\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary " << iri(files.binary) << " ;\n"
        << "    lv2:requiredFeature ui:idleInterface ;\n"
        << "    lv2:optionalFeature ui:parent , ui:resize , ui:touch , urid:map , "
           "<http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "    lv2:extensionData ui:idleInterface , ui:resize ;\n"
        << "    ui:portNotification [\n"
        << "        ui:plugin " << iri(plugin) << " ;\n"
        << "        lv2:symbol " << literal(kDisplaySymbol) << " ;\n"
        << "        ui:protocol atom:eventTransfer ;\n"
        << "    ] .\n";
    return out.str();
}

}  // namespace fw::lv2
