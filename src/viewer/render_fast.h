#pragma once
// The pixel work of a frame: background fill and the sampled visible span,
// with per-column and per-row source positions computed once per frame.
// Produces exactly the bits of the per-pixel formulas (render_reference.h).
#include "imageio/image.h"
#include "toolkit/canvas.h"
#include "viewer/render.h"

namespace glimm {

// Fills out (plan's frame size) with the background and draws src into the
// plan's visible span, nearest neighbour or bilinear.
void drawFrame(const Image& src, const FramePlan& plan, bool smooth, tk::Bitmap& out);

}  // namespace glimm
