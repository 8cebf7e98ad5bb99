#include "plugin/editor_window_state.h"

#include <nlohmann/json.hpp>

namespace fw {

std::string EditorWindowState::serialize() const {
    const WindowSize s = size();
    return "{\"size\":[" + std::to_string(s.width) + "," + std::to_string(s.height) + "]}";
}

bool EditorWindowState::deserialize(std::string_view text) {
    const auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return false;
    const auto size = doc.find("size");
    if (size == doc.end() || !size->is_array() || size->size() != 2) return false;
    const auto& w = (*size)[0];
    const auto& h = (*size)[1];
    if (!w.is_number_unsigned() || !h.is_number_unsigned()) return false;
    const auto width = w.get<uint64_t>();
    const auto height = h.get<uint64_t>();
    if (width > kMaxEditorExtent || height > kMaxEditorExtent) return false;
    set_size({uint32_t(width), uint32_t(height)});
    return true;
}

}  // namespace fw
