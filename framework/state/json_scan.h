#pragma once
// A one-pass JSON reader for documents that come from outside: it keeps
// nothing of the text but what its hooks keep, and refuses deep nesting, so
// any document costs time linear in its size and memory bounded by what the
// reader wants from it.

#include <cstdint>
#include <string_view>

namespace fw {

// Containers may nest this deep; a saved state needs three levels.
inline constexpr int kMaxJsonDepth = 64;

// One value as the scanner reports it. `text` (strings) lives only for the call.
struct JsonToken {
    enum class Kind { Null, Bool, Integer, Unsigned, Float, String, Object, Array };
    Kind kind = Kind::Null;
    bool boolean = false;
    int64_t integer = 0;            // Integer: negative whole numbers
    uint64_t unsigned_integer = 0;  // Unsigned: non-negative whole numbers
    double number = 0.0;            // any number, as a double
    std::string_view text;          // String: its value; Float: the number as written

    // The number as the float nearest to what was written, rounded once.
    float nearest_float() const;

    bool is_number() const { return kind == Kind::Integer || kind == Kind::Unsigned || kind == Kind::Float; }
    bool is_whole_number() const { return kind == Kind::Integer || kind == Kind::Unsigned; }
};

// `depth` counts the containers around a value or member name: 0 for the
// top-level value, 1 for the members of a top-level object.
class JsonScanner {
    friend class JsonSaxBridge;

public:
    virtual ~JsonScanner() = default;
    // False when the text is not JSON, nests deeper than kMaxJsonDepth, or a
    // hook returned false.
    bool scan(std::string_view text);

protected:
    // A value at `depth`; for Object and Array the container opens here.
    virtual bool on_value(int depth, const JsonToken& token) = 0;
    // The name of an object member whose value follows at `depth`.
    virtual bool on_key(int depth, std::string_view name) = 0;
    // The container that opened at `depth` ends.
    virtual bool on_close(int depth) = 0;
};

}  // namespace fw
