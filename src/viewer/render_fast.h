#pragma once
// The pixel work of a frame: background fill and the sampled visible span.
// Source positions and weights are computed once per column and per row, and
// each source row's horizontal blend once per frame, so the cost follows the
// frame's area; the bits are exactly those of the per-pixel formulas
// (tests/support/render_reference.h). The AVX2 kernels run the same double-precision
// operations in the same order (no fused multiply-add), four channels at once.
#include "base/image.h"
#include "base/isa.h"
#include "toolkit/canvas.h"
#include "viewer/frame_plan.h"

namespace glimm {

// Fills out with the background, all but the plan's visible span (all of it
// for a plan with an empty span).
void fillBackground(const FramePlan& p, Image& out);

// Fills out (the plan's frame, every pixel) with the background and draws src
// into the plan's visible span, nearest neighbour or bilinear.
void drawFrame(const Image& src, const FramePlan& plan, bool smooth, Image& out, Isa isa = bestIsa());

}  // namespace glimm
