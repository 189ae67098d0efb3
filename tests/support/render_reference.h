#pragma once
// The frame formulas written out pixel by pixel, with no precomputation: the
// oracle that the view's fast frames (viewer/render_fast.h) are checked
// against bit for bit and measured against.
#include <cstdint>

#include "base/image.h"

namespace glimm {

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// Bilinear blend in double precision: horizontally along each row, then
// vertically. No fused multiply-add, so results are the same everywhere.
double lerpF(double c00, double c10, double c01, double c11, double fx, double fy);

// The colour at source position (x, y), whole numbers being pixel centres;
// border pixels repeat outside the image. Channels are blended as stored
// (not weighted by alpha) and truncated.
Rgba bilinearSample(const Image& img, double x, double y, int64_t w, int64_t h);

// The w x h frame of image src at zoom with the given pan, as the view draws it.
Image referenceFrame(const Image& src, double zoom, double panX, double panY, bool smooth, int64_t w, int64_t h);

}  // namespace glimm
