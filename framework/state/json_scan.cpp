#include "state/json_scan.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace fw {

using Json = nlohmann::json;
using Kind = JsonToken::Kind;

// nlohmann's SAX events turned into the scanner's hooks, with the depth kept
// here. nlohmann's own parser keeps one bit a level of nesting and the token
// it is reading; everything else is the scanner's.
class JsonSaxBridge final : public nlohmann::json_sax<Json> {
public:
    explicit JsonSaxBridge(JsonScanner& scanner) : scanner_(scanner) {}

    bool null() override { return scalar(token(Kind::Null)); }
    bool boolean(bool value) override {
        JsonToken t = token(Kind::Bool);
        t.boolean = value;
        return scalar(t);
    }
    bool number_integer(number_integer_t value) override {
        JsonToken t = token(Kind::Integer);
        t.integer = value;
        t.number = double(value);
        return scalar(t);
    }
    bool number_unsigned(number_unsigned_t value) override {
        JsonToken t = token(Kind::Unsigned);
        t.unsigned_integer = value;
        t.number = double(value);
        return scalar(t);
    }
    bool number_float(number_float_t value, const string_t& text) override {
        JsonToken t = token(Kind::Float);
        t.number = value;
        t.text = text;
        return scalar(t);
    }
    bool string(string_t& value) override {
        JsonToken t = token(Kind::String);
        t.text = value;
        return scalar(t);
    }
    bool binary(binary_t&) override { return false; }  // the JSON reader never produces it
    bool start_object(std::size_t) override { return open(Kind::Object); }
    bool start_array(std::size_t) override { return open(Kind::Array); }
    bool key(string_t& name) override { return scanner_.on_key(depth_, name); }
    bool end_object() override { return scanner_.on_close(--depth_); }
    bool end_array() override { return scanner_.on_close(--depth_); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    static JsonToken token(Kind kind) {
        JsonToken t;
        t.kind = kind;
        return t;
    }
    bool scalar(const JsonToken& token) { return scanner_.on_value(depth_, token); }
    bool open(Kind kind) {
        if (depth_ >= kMaxJsonDepth || !scanner_.on_value(depth_, token(kind))) return false;
        ++depth_;
        return true;
    }

    JsonScanner& scanner_;
    int depth_ = 0;
};

float JsonToken::nearest_float() const {
    if (kind == Kind::Integer) return float(integer);
    if (kind == Kind::Unsigned) return float(unsigned_integer);
    // From the text: through the double, a few numbers would round twice
    // and land one float away.
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : float(number);  // beyond float's range: the double's reading
}

bool JsonScanner::scan(std::string_view text) {
    JsonSaxBridge bridge(*this);
    return Json::sax_parse(text.begin(), text.end(), &bridge);
}

}  // namespace fw
