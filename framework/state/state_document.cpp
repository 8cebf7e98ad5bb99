#include "state/state_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace fw {
namespace {

using Json = nlohmann::ordered_json;

std::string tagged_value(const Param& param) {
    switch (param.kind()) {
        case ParamKind::Float: return "{\"f32\":" + json_number(param.plain()) + "}";
        case ParamKind::Bool: return param.plain() > 0.5f ? "{\"bool\":true}" : "{\"bool\":false}";
        case ParamKind::Enum: {
            const auto& e = static_cast<const EnumParam&>(param);
            return "{\"string\":" + json_string(e.variants()[std::min<size_t>(e.index(), e.variants().size() - 1)].id) +
                   "}";
        }
    }
    return "null";
}

// Parses with nlohmann's reader, but refuses a top-level "params" or
// "fields" that appears more than once (the reader itself keeps the last).
std::optional<Json> parse_document(std::string_view text) {
    int params_seen = 0, fields_seen = 0;
    const Json::parser_callback_t count_top_level = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            params_seen += key == "params";
            fields_seen += key == "fields";
        }
        return true;
    };
    Json doc = Json::parse(text.begin(), text.end(), count_top_level, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    if (params_seen != 1 || fields_seen != 1) return std::nullopt;
    if (!doc["params"].is_object() || !doc["fields"].is_object()) return std::nullopt;
    return doc;
}

Param* find_param(const ParamSet& params, std::string_view id) {
    for (const auto& entry : params.param_map())
        if (entry.id == id) return entry.param;
    return nullptr;
}

// The plain value a tagged value names for this parameter, if the tag fits.
std::optional<float> plain_from_tagged(const Param& param, const Json& tagged) {
    if (!tagged.is_object() || tagged.size() != 1) return std::nullopt;
    const auto member = tagged.begin();
    const std::string& tag = member.key();
    const Json& value = member.value();
    switch (param.kind()) {
        case ParamKind::Float:
            if (tag == "f32" && value.is_number()) return param.clamp_plain(value.get<float>());
            return std::nullopt;
        case ParamKind::Bool:
            if (tag == "bool" && value.is_boolean()) return value.get<bool>() ? 1.0f : 0.0f;
            return std::nullopt;
        case ParamKind::Enum: {
            const auto& e = static_cast<const EnumParam&>(param);
            if (tag == "string" && value.is_string()) {
                const auto index = e.index_of_variant_id(value.get_ref<const std::string&>());
                return index ? std::optional<float>(float(*index)) : std::nullopt;
            }
            if (tag == "i32" && value.is_number_integer()) {
                const auto last = int64_t(e.variants().size() - 1);
                // An unsigned value may lie beyond int64's range: it is past the last variant.
                if (value.is_number_unsigned()) return float(std::min<uint64_t>(value.get<uint64_t>(), uint64_t(last)));
                return float(std::clamp<int64_t>(value.get<int64_t>(), 0, last));
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string json_number(float value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    // Without a format or precision to_chars gives the shortest text that
    // reads back to the same float, in exponent form where that is shorter.
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    std::string text(buf, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(c));
                    out += esc;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::optional<std::string> write_state_document(const ParamSet& params, std::string_view version) {
    std::vector<const ParamEntry*> sorted;
    for (const auto& entry : params.param_map()) sorted.push_back(&entry);
    std::ranges::sort(sorted, {}, &ParamEntry::id);

    std::string doc = "{\"version\":" + json_string(version) + ",\"params\":{";
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i) doc += ',';
        doc += json_string(sorted[i]->id) + ":" + tagged_value(*sorted[i]->param);
    }
    doc += "},\"fields\":{";
    bool first = true;
    for (const auto& [name, text] : params.serialize_fields()) {  // a std::map: sorted by name
        if (!first) doc += ',';
        first = false;
        doc += json_string(name) + ":" + json_string(text);
    }
    return doc + "}}";
}

bool read_state_document(ParamSet& params, std::string_view document, StateLoadOptions options) {
    const auto doc = parse_document(document);
    if (!doc) return false;

    const Json& members = (*doc)["params"];
    for (auto member = members.begin(); member != members.end(); ++member) {
        Param* param = find_param(params, member.key());
        if (!param) continue;
        const auto plain = plain_from_tagged(*param, member.value());
        if (!plain) continue;
        param->set_plain(*plain);
        if (options.settle_smoothers && param->kind() == ParamKind::Float)
            static_cast<FloatParam*>(param)->request_settle();
    }

    PersistedFields fields;
    const Json& named = (*doc)["fields"];
    for (auto field = named.begin(); field != named.end(); ++field)
        if (field->is_string()) fields[field.key()] = field->get<std::string>();
    params.deserialize_fields(fields);
    return true;
}

}  // namespace fw
