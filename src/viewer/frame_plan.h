#pragma once
// Where the image lands in a frame: the zoom, the centring offsets, the
// position of the image's top-left corner and the span of the frame it
// covers, in whole frame pixels. What draws into a frame (the image, the
// difference, the overlays) works from this plan alone.
#include <cstdint>

#include "base/image.h"

namespace glimm {

// Opaque dark grey behind and around the image.
inline constexpr uint8_t bg[4] = {40, 40, 40, 255};

int64_t clampInt(int64_t v, int64_t lo, int64_t hi);

struct FramePlan {
  double zoom = 1;
  double natX = 0, natY = 0;  // centring offsets
  int64_t ox = 0, oy = 0;     // frame position of the image's top-left corner
  // The visible span: frame rectangle covered by the image (empty when either is <= 0).
  int64_t startOX = 0, startOY = 0, drawW = 0, drawH = 0;
};
FramePlan planFrame(int64_t imgW, int64_t imgH, double zoom, double panX, double panY, int64_t w, int64_t h);

// A w x h frame with uninitialised pixels (every pixel gets written).
Image newFrame(int64_t w, int64_t h);

}  // namespace glimm
