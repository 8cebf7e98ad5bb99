#include "info.h"

#include <iomanip>
#include <ostream>
#include <sstream>

#include "param_names.h"
#include "presets.h"
#include "third_party_names.h"

namespace veltrano::tool {
namespace {

std::string or_dash(const char* text) { return text && *text ? text : "-"; }

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : std::string(separator)) + item;
    return out;
}

void print_identity(const clap_plugin_descriptor_t& d, const std::string& path, std::ostream& out) {
    std::vector<std::string> features;
    for (const char* const* f = d.features; f && *f; ++f) features.emplace_back(*f);
    out << or_dash(d.name) << " " << or_dash(d.version) << " by " << or_dash(d.vendor) << "\n"
        << "  Id:           " << or_dash(d.id) << "\n"
        << "  Description:  " << or_dash(d.description) << "\n"
        << "  Features:     " << join(features, ", ") << "\n"
        << "  URL:          " << or_dash(d.url) << "\n"
        << "  Library:      " << path << "\n";
}

std::string describe_ports(const std::vector<PortInfo>& ports) {
    std::vector<std::string> parts;
    for (const auto& p : ports) {
        std::ostringstream text;
        text << "\"" << p.name << "\" (" << p.channels << " ch" << (p.type.empty() ? "" : ", " + p.type)
             << (p.main ? ", main" : "") << ")";
        parts.push_back(text.str());
    }
    return parts.empty() ? "none" : join(parts, ", ");
}

void print_layouts(const std::vector<LayoutInfo>& layouts, std::ostream& out) {
    out << "\nAudio layouts (the first is the default):\n";
    for (const auto& layout : layouts) {
        out << "  " << layout.id << " \"" << layout.name << "\"\n"
            << "      inputs:  " << describe_ports(layout.inputs) << "\n"
            << "      outputs: " << describe_ports(layout.outputs) << "\n";
    }
}

std::string host_number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

void print_params(const ClapPlugin& plugin, std::ostream& out) {
    const auto params = plugin.params();
    const auto ids = param_string_ids(plugin);
    out << "\nParameters (" << params.size() << "; set them by id or name: render --set thresh=-24):\n";
    out << "  " << std::left << std::setw(13) << "ID" << std::setw(12) << "HOST ID" << std::setw(18) << "NAME"
        << std::setw(22) << "DEFAULT (HOST VALUE)" << "VALUES (HOST RANGE)\n";
    for (const auto& p : params) {
        const auto id = ids.find(p.id);
        const auto choices = param_choices(plugin, p);
        const std::string values = choices.empty()
                                       ? plugin.value_text(p.id, p.min) + " .. " + plugin.value_text(p.id, p.max)
                                       : join(choices, " | ");
        const std::string default_text = plugin.value_text(p.id, p.default_value) + " (" + host_number(p.default_value) + ")";
        out << "  " << std::setw(13) << (id != ids.end() ? id->second : "?") << std::setw(12) << p.id << std::setw(18)
            << p.name << std::setw(22) << default_text << values << " (" << host_number(p.min) << " .. "
            << host_number(p.max) << ")\n";
    }
}

void print_about(std::ostream& out) {
    out << "\nAbout:\n"
        << "  Third-party components: " << VELTRANO_THIRD_PARTY_NAMES << "\n"
        << "  Their notices and licences: THIRD-PARTY-NOTICES.txt with the documentation\n"
        << "  (/usr/share/doc/veltrano-comp/ from the Linux packages).\n";
}

}  // namespace

void run_info_command(const ClapLibrary& library, std::ostream& out) {
    ClapPlugin plugin(library);
    print_identity(plugin.descriptor(), library.path(), out);
    print_layouts(plugin.layouts(), out);
    print_params(plugin, out);
    out << "\n";
    print_presets(discover_presets(library), out);
    print_about(out);
}

}  // namespace veltrano::tool
