#pragma once
// What one frame of the toolkit would draw, flattened into bytes, so that a
// frame that looks exactly like the one on screen is not rendered again.
// A static editor (stopped transport, no input) then costs only its frame
// build, not a render and a swap 40 times a second.

#include <cstddef>
#include <vector>

struct ImDrawData;

namespace fw::gui {

class DrawDataSnapshot {
public:
    // Takes this frame's draw data; true when it differs from the data taken
    // last (or when there was none).
    bool take(const ImDrawData& data);
    // The next frame counts as different whatever it holds: the screen no
    // longer shows the last one (exposed, resized, new textures).
    void forget() { taken_ = false; }

private:
    std::vector<std::byte> last_;
    bool taken_ = false;
};

}  // namespace fw::gui
