#pragma once
// The frame formulas written out pixel by pixel, with no precomputation: the
// oracle that the fast frames (render_fast.h) are checked against bit for bit
// and measured against.
#include <cstdint>

#include "base/image.h"
#include "toolkit/canvas.h"

namespace glimm {

// The w x h frame of image src at zoom with the given pan, as the view draws it.
Image referenceFrame(const Image& src, double zoom, double panX, double panY, bool smooth, int64_t w,
                          int64_t h);

}  // namespace glimm
