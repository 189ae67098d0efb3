#pragma once
// View geometry in frame pixels: where a scaled image sits in a frame and how
// a zoom step moves the pan so that an anchor point stays put. Pure functions.
#include <cstdint>

namespace glimm {

struct Offset {
  double x = 0, y = 0;
};

// Centring offsets of an imgW x imgH image at zoom in a frame of
// widgetW x widgetH: a scaled image narrower than the frame is centred, one
// as wide or wider starts at the left edge (likewise vertically).
Offset naturalOffset(int64_t imgW, int64_t imgH, double zoom, int64_t widgetW, int64_t widgetH);

// The pan after a zoom step from oldZoom to newZoom that keeps the image
// point under the anchor (ax, ay) where it was on screen.
struct ZoomStep {
  int64_t imgW, imgH, widgetW, widgetH;
  double oldZoom, newZoom;
  double ax, ay;      // anchor in frame pixels
  double panX, panY;  // pan before the step
};
Offset anchoredPan(const ZoomStep& s);

// Truncation toward zero to a whole pixel, saturating far outside the range
// of int64 (and 0 for NaN) so that no position or pan can overflow.
int64_t truncPixel(double v);

}  // namespace glimm
