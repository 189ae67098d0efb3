/*
 * Computes the centring offset of a scaled image, the pan that keeps a point fixed across a zoom
 * step, and a saturating truncation to whole pixels.
 */
#include "viewer/geometry.h"

namespace glimm {

Offset naturalOffset(int64_t imgW, int64_t imgH, double zoom, int64_t widgetW, int64_t widgetH) {
  const double nw = static_cast<double>(imgW) * zoom;
  const double nh = static_cast<double>(imgH) * zoom;
  const double ww = static_cast<double>(widgetW), wh = static_cast<double>(widgetH);
  Offset o;
  if (ww > nw) o.x = (ww - nw) / 2;
  if (wh > nh) o.y = (wh - nh) / 2;
  return o;
}

Offset anchoredPan(const ZoomStep& s) {
  const Offset oldNat = naturalOffset(s.imgW, s.imgH, s.oldZoom, s.widgetW, s.widgetH);
  const Offset newNat = naturalOffset(s.imgW, s.imgH, s.newZoom, s.widgetW, s.widgetH);
  // The image point under the anchor, in fractional image pixels.
  const double imgX = ((s.ax - oldNat.x) - s.panX) / s.oldZoom;
  const double imgY = ((s.ay - oldNat.y) - s.panY) / s.oldZoom;
  return {(s.ax - newNat.x) - imgX * s.newZoom, (s.ay - newNat.y) - imgY * s.newZoom};
}

int64_t truncPixel(double v) {
  constexpr int64_t limit = 9'000'000'000'000'000'000;  // below 2^63, exact as a double
  // NaN is the only value unequal to itself.
  if (v != v) return 0;                                 // NaN: no position at all
  if (v < -static_cast<double>(limit)) return -limit;
  if (v > static_cast<double>(limit)) return limit;
  return static_cast<int64_t>(v);
}

}  // namespace glimm
