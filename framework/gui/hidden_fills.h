#pragma once
// A software renderer pays for every pixel of every layer: the editor's
// window body, its panels and its graph are each filled whole, one over
// another, so a frame fills each pixel three or four times. A plain opaque
// rectangle that later opaque rectangles cover entirely changes no pixel,
// and is left out of the drawing.

struct ImDrawData;

namespace fw::gui {

// Leaves out (as empty triangles) every opaque, untextured, axis-aligned
// rectangle of the frame that later ones of its kind cover wholly; returns
// how many. `data` draws exactly the same pixels after.
int drop_hidden_fills(ImDrawData& data);

}  // namespace fw::gui
