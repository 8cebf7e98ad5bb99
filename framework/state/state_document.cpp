#include "state/state_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <span>
#include <vector>

#include "state/json_scan.h"

namespace fw {
namespace {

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

// The plain value that the tagged member `tag`: `value` names for this
// parameter, if the tag fits its kind.
std::optional<float> plain_from_tagged(const Param& param, std::string_view tag, const JsonToken& value) {
    switch (param.kind()) {
        case ParamKind::Float:
            if (tag == "f32" && value.is_number()) return param.clamp_plain(value.nearest_float());
            return std::nullopt;
        case ParamKind::Bool:
            if (tag == "bool" && value.kind == JsonToken::Kind::Bool) return value.boolean ? 1.0f : 0.0f;
            return std::nullopt;
        case ParamKind::Enum: {
            const auto& e = static_cast<const EnumParam&>(param);
            if (tag == "string" && value.kind == JsonToken::Kind::String) {
                const auto index = e.index_of_variant_id(value.text);
                return index ? std::optional<float>(float(*index)) : std::nullopt;
            }
            if (tag == "i32" && value.is_whole_number()) {
                const auto last = int64_t(e.variants().size() - 1);
                // An unsigned value may lie beyond int64's range: it is past the last variant.
                if (value.kind == JsonToken::Kind::Unsigned)
                    return float(std::min<uint64_t>(value.unsigned_integer, uint64_t(last)));
                return float(std::clamp<int64_t>(value.integer, 0, last));
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A preset document reads the same way with a "name" in place of the
// fields, and leaves the parameters kept out of presets alone.
enum class DocumentKind { State, Preset };

// Reads a document in one pass into what a load applies: per parameter the
// plain value of its last member (a repeated member replaces the earlier
// one), and the fields this parameter set persists. Everything else is
// passed over without being kept.
class DocumentReader final : public JsonScanner {
public:
    // A field the set does not write is none it reads, so only those are kept.
    DocumentReader(const ParamSet& params, DocumentKind kind)
        : kind_(kind), entries_(params.param_map()), plains_(entries_.size()) {
        if (kind_ == DocumentKind::State)
            for (const auto& [name, text] : params.serialize_fields()) wanted_fields_.insert(name);
    }

    // After a successful scan: "params" and "fields" (a preset: "name") each came exactly once.
    bool complete() const {
        return params_seen_ == 1 && (kind_ == DocumentKind::State ? fields_seen_ == 1 : name_ && names_seen_ == 1);
    }
    const std::vector<std::optional<float>>& plains() const { return plains_; }
    const PersistedFields& fields() const { return fields_; }
    const std::optional<std::string>& name() const { return name_; }

private:
    enum class Section { Other, Params, Fields, Name };

    Section section_named(std::string_view name) const {
        if (name == "params") return Section::Params;
        if (kind_ == DocumentKind::State) return name == "fields" ? Section::Fields : Section::Other;
        return name == "name" ? Section::Name : Section::Other;
    }

    bool on_key(int depth, std::string_view name) override {
        if (depth == 1) {
            section_ = section_named(name);
            params_seen_ += section_ == Section::Params;
            fields_seen_ += section_ == Section::Fields;
            names_seen_ += section_ == Section::Name;
            return params_seen_ <= 1 && fields_seen_ <= 1 && names_seen_ <= 1;
        }
        if (depth == 2 && section_ == Section::Params) {
            current_ = index_of(name);
        } else if (depth == 2 && section_ == Section::Fields) {
            const auto wanted = wanted_fields_.find(name);
            field_ = wanted != wanted_fields_.end() ? &*wanted : nullptr;
        } else if (depth == 3 && in_tagged_) {
            if (tag_count_ == 0 || name != tag_) {
                ++tag_count_;
                tag_.assign(name);
            }
        }
        return true;
    }

    bool on_value(int depth, const JsonToken& token) override {
        const bool object = token.kind == JsonToken::Kind::Object;
        if (depth == 0) return object;
        if (depth == 1 && section_ == Section::Name) {
            if (token.kind == JsonToken::Kind::String) name_.emplace(token.text);
            return name_.has_value();
        }
        if (depth == 1) return section_ == Section::Other || object;
        if (depth == 2 && section_ == Section::Params && current_) {
            plains_[*current_].reset();  // this member replaces any earlier one
            in_tagged_ = object;
            tag_count_ = 0;
            tag_result_.reset();
        } else if (depth == 2 && section_ == Section::Fields && field_) {
            if (token.kind == JsonToken::Kind::String)
                fields_[*field_].assign(token.text);
            else
                fields_.erase(*field_);
        } else if (depth == 3 && in_tagged_) {
            tag_result_ = plain_from_tagged(*entries_[*current_].param, tag_, token);
        }
        return true;
    }

    bool on_close(int depth) override {
        if (depth == 2 && in_tagged_) {
            if (tag_count_ == 1) plains_[*current_] = tag_result_;
            in_tagged_ = false;
        }
        return true;
    }

    std::optional<size_t> index_of(std::string_view id) const {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].id != id) continue;
            if (kind_ == DocumentKind::Preset && !entries_[i].in_presets) return std::nullopt;
            return i;
        }
        return std::nullopt;
    }

    DocumentKind kind_;
    std::span<const ParamEntry> entries_;
    std::vector<std::optional<float>> plains_;
    PersistedFields fields_;
    std::set<std::string, std::less<>> wanted_fields_;
    std::optional<std::string> name_;
    int params_seen_ = 0, fields_seen_ = 0, names_seen_ = 0;
    Section section_ = Section::Other;
    std::optional<size_t> current_;             // the parameter of the "params" member being read
    const std::string* field_ = nullptr;        // the wanted field being read
    bool in_tagged_ = false;                    // inside a parameter's tagged value
    int tag_count_ = 0;                         // distinct member names in it
    std::string tag_;
    std::optional<float> tag_result_;
};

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

namespace {

// "version" and "params", the members the state and preset documents share.
std::string version_and_params(const ParamSet& params, std::string_view version) {
    std::vector<const ParamEntry*> sorted;
    for (const auto& entry : params.param_map()) sorted.push_back(&entry);
    std::ranges::sort(sorted, {}, &ParamEntry::id);

    std::string members = "\"version\":" + json_string(version) + ",\"params\":{";
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i) members += ',';
        members += json_string(sorted[i]->id) + ":" + tagged_value(*sorted[i]->param);
    }
    return members + "}";
}

bool read_document(ParamSet& params, std::string_view document, DocumentKind kind, StateLoadOptions options) {
    DocumentReader reader(params, kind);
    if (!reader.scan(document) || !reader.complete()) return false;

    const auto entries = params.param_map();
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& plain = reader.plains()[i];
        if (!plain) continue;
        Param* param = entries[i].param;
        param->set_plain(*plain);
        if (options.settle_smoothers && param->kind() == ParamKind::Float)
            static_cast<FloatParam*>(param)->request_settle();
    }
    if (kind == DocumentKind::State) params.deserialize_fields(reader.fields());
    return true;
}

}  // namespace

std::optional<std::string> write_state_document(const ParamSet& params, std::string_view version) {
    std::string doc = "{";
    doc += version_and_params(params, version);
    doc += ",\"fields\":{";
    bool first = true;
    for (const auto& [name, text] : params.serialize_fields()) {  // a std::map: sorted by name
        if (!first) doc += ',';
        first = false;
        doc += json_string(name) + ":" + json_string(text);
    }
    return doc + "}}";
}

bool read_state_document(ParamSet& params, std::string_view document, StateLoadOptions options) {
    return read_document(params, document, DocumentKind::State, options);
}

std::optional<std::string> write_preset_document(const ParamSet& params, std::string_view version,
                                                 std::string_view name) {
    return "{\"name\":" + json_string(name) + "," + version_and_params(params, version) + "}";
}

bool read_preset_document(ParamSet& params, std::string_view document, StateLoadOptions options) {
    return read_document(params, document, DocumentKind::Preset, options);
}

std::optional<std::string> preset_document_name(const ParamSet& params, std::string_view document) {
    DocumentReader reader(params, DocumentKind::Preset);
    if (!reader.scan(document) || !reader.complete()) return std::nullopt;
    return reader.name();
}

}  // namespace fw
