#pragma once
// The real editor of a fresh plug-in instance, run frame by frame in a
// headless toolkit context with a recording setter and the widget trace on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "comp_plugin.h"
#include "editor/editor.h"
#include "editor/widgets.h"
#include "imgui_harness.h"

namespace veltrano::editor {

class CompEditorFixture : public ::testing::Test {
public:
    // Fonts baked at `pixels_per_point`, as in a window at that host scale.
    explicit CompEditorFixture(float pixels_per_point = 1.0f) : harness({880, 500}, pixels_per_point) {
        editor.build(harness.context());
    }
    ~CompEditorFixture() override { set_item_trace(nullptr); }

    ImDrawData& frame() { return harness.frame(body_); }
    // Press and release on `item`, then one more frame that shows the result.
    void click(const DrawnItem& item) {
        harness.click(centre(item), body_);
        frame();
    }

    // A key down in one frame, up in the next.
    void tap(ImGuiKey key) {
        harness.set_key(key, true);
        frame();
        harness.set_key(key, false);
        frame();
    }

    static ImVec2 centre(const DrawnItem& item) {
        return {(item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f};
    }

    // The last item of `kind` showing `text` in the latest frame.
    std::optional<DrawnItem> find(ItemKind kind, std::string_view text) const {
        auto it = std::find_if(trace.rbegin(), trace.rend(),
                               [&](const DrawnItem& d) { return d.kind == kind && d.text == text; });
        if (it == trace.rend()) return std::nullopt;
        return *it;
    }
    DrawnItem must_find(ItemKind kind, std::string_view text) const {
        const std::optional<DrawnItem> item = find(kind, text);
        if (!item) ADD_FAILURE() << "no item \"" << text << "\" in this frame";
        return item.value_or(DrawnItem{kind, {}, {-100, -100}, {-100, -100}, 0, false});
    }

    CompPlugin plugin;
    CompParams& params = *plugin.params_handle;
    CompEditor editor{plugin.params_handle, plugin.history, plugin.meters};
    test_support::ImGuiHarness harness;
    test_support::RecordingSetter setter;
    std::vector<DrawnItem> trace;
    uint64_t last_repaint_ns = 0;

private:
    std::function<void()> body_ = [this] {
        trace.clear();
        set_item_trace(&trace);
        fw::EditorFrame f{harness.context(), setter};
        editor.update(f);
        last_repaint_ns = f.repaint_after_ns;
        set_item_trace(nullptr);
    };
};

// Bounding boxes of the vertices of a frame that match: by colour, exactly.
struct ColourBounds {
    ImVec2 min{INFINITY, INFINITY}, max{-INFINITY, -INFINITY};
    int vertices = 0;
};
template <typename Match>
ColourBounds bounds_where(const ImDrawList& list, Match match) {
    ColourBounds b;
    for (const ImDrawVert& v : list.VtxBuffer) {
        if (!match(v)) continue;
        b.min = {std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y)};
        b.max = {std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y)};
        ++b.vertices;
    }
    return b;
}
inline ColourBounds bounds_of(const ImDrawList& list, ImU32 colour) {
    return bounds_where(list, [colour](const ImDrawVert& v) { return v.col == colour; });
}
inline ColourBounds bounds_of(const ImDrawData& data, ImU32 colour) {
    ColourBounds all;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ColourBounds b = bounds_of(*data.CmdLists[l], colour);
        all.min = {std::min(all.min.x, b.min.x), std::min(all.min.y, b.min.y)};
        all.max = {std::max(all.max.x, b.max.x), std::max(all.max.y, b.max.y)};
        all.vertices += b.vertices;
    }
    return all;
}

}  // namespace veltrano::editor
