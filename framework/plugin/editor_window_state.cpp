#include "plugin/editor_window_state.h"

#include <optional>

#include "state/json_scan.h"

namespace fw {

void EditorWindowState::set_zoom_percent(uint32_t percent) {
    zoom_.store(std::clamp(percent, kLowestZoomPercent, kHighestZoomPercent), std::memory_order_relaxed);
}

std::string EditorWindowState::serialize() const {
    const WindowSize s = size();
    std::string text = "{\"size\":[" + std::to_string(s.width) + "," + std::to_string(s.height) + "]";
    if (zoom_percent() != kUnzoomed) text += ",\"zoom\":" + std::to_string(zoom_percent());
    return text + "}";
}

namespace {

// The last top-level "size" member, if it is an array of two unsigned
// integers, and the last "zoom", if it is an unsigned integer.
class SizeReader final : public JsonScanner {
public:
    std::optional<WindowSize> size;
    std::optional<uint64_t> zoom;

private:
    bool on_key(int depth, std::string_view name) override {
        if (depth == 1) {
            in_size_ = name == "size";
            in_zoom_ = name == "zoom";
        }
        return true;
    }
    bool on_value(int depth, const JsonToken& token) override {
        if (depth == 0) return token.kind == JsonToken::Kind::Object;
        if (depth == 1 && in_zoom_) {
            zoom.reset();
            if (token.kind == JsonToken::Kind::Unsigned) zoom = token.unsigned_integer;
        }
        if (depth == 1 && in_size_) {
            size.reset();
            reading_ = token.kind == JsonToken::Kind::Array;
            count_ = 0;
            valid_ = true;
        } else if (depth == 2 && reading_) {
            const bool fits = token.kind == JsonToken::Kind::Unsigned && token.unsigned_integer <= kMaxEditorExtent;
            if (count_ < 2) extent_[count_] = fits ? uint32_t(token.unsigned_integer) : 0;
            valid_ = valid_ && fits;
            ++count_;
        }
        return true;
    }
    bool on_close(int depth) override {
        if (depth == 1 && reading_) {
            if (valid_ && count_ == 2) size = WindowSize{extent_[0], extent_[1]};
            reading_ = false;
        }
        return true;
    }

    bool in_size_ = false;  // the current top-level member is "size"
    bool in_zoom_ = false;
    bool reading_ = false;  // inside its array
    bool valid_ = false;
    size_t count_ = 0;
    uint32_t extent_[2] = {};
};

}  // namespace

bool EditorWindowState::deserialize(std::string_view text) {
    SizeReader reader;
    if (!reader.scan(text) || !reader.size) return false;
    set_size(*reader.size);
    set_zoom_percent(uint32_t(std::min<uint64_t>(reader.zoom.value_or(kUnzoomed), kHighestZoomPercent)));
    return true;
}

}  // namespace fw
