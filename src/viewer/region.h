#pragma once
// The marked region: a rectangle of image pixels spanned by the pixel where
// the right button went down and the one under the pointer, and its outline
// in a frame. The outline runs on the frame pixels just outside the region's
// edges, so every marked pixel stays in sight; it is one pixel wide at every
// zoom, in dashes of white and black four pixels long, fixed on screen, so
// it shows over any image.
#include <cstdint>

#include "base/image.h"
#include "viewer/frame_plan.h"

namespace glimm {

inline constexpr int64_t outlineDash = 4;

// The rectangle holding pixels (ax, ay) and (bx, by), in either order.
Rect spanned(int64_t ax, int64_t ay, int64_t bx, int64_t by);

// The frame column (or row) where image column (or row) i begins: the first
// one that shows a pixel at or after i, origin + ceil(i * zoom).
int64_t frameEdge(int64_t origin, int64_t i, double zoom);

// The outline's ink at frame pixel (x, y).
inline uint8_t outlineInk(int64_t x, int64_t y) { return ((x + y) / outlineDash) % 2 ? 0 : 255; }

// Draws the outline of region r (in the plan's image) into out, opaque,
// clipped to the frame.
void drawRegionOutline(const FramePlan& p, const Rect& r, Image& out);

}  // namespace glimm
