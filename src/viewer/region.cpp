/*
 * Turns two corner pixels into a region rectangle and draws that region's outline into a rendered
 * frame. frameEdge maps image columns and rows to frame positions, and outlineInk paints each
 * outline pixel, so the dash pattern follows frame coordinates rather than image ones.
 */
#include "viewer/region.h"

#include <algorithm>
#include <cmath>

namespace glimm {

Rect spanned(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  const int64_t x0 = std::min(ax, bx), y0 = std::min(ay, by);
  // Width and height are inclusive spans: corners (5, 2) and (3, 7) give x 3, y 2, width 3, height
  // 6, and equal corners give a 1x1 rectangle.
  return {x0, y0, std::max(ax, bx) - x0 + 1, std::max(ay, by) - y0 + 1};
}

int64_t frameEdge(int64_t origin, int64_t i, double zoom) {
  // The zooms are powers of two: i * zoom is exact.
  return origin + static_cast<int64_t>(std::ceil(static_cast<double>(i) * zoom));
}

void drawRegionOutline(const FramePlan& p, const Rect& r, Image& out) {
  if (r.empty()) return;
  // left is the frame column just before the region's first one, and right is the first column
  // past its last, so the outline sits outside the marked pixels. For example, ox 10, zoom 2, r.x
  // 3 and width 2 give left 15 and right 20.
  const int64_t left = frameEdge(p.ox, r.x, p.zoom) - 1, right = frameEdge(p.ox, r.x + r.width, p.zoom);
  const int64_t top = frameEdge(p.oy, r.y, p.zoom) - 1, bottom = frameEdge(p.oy, r.y + r.height, p.zoom);
  const auto ink = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= out.width || y >= out.height) return;
    uint8_t* px = out.row(y) + x * 4;
    px[0] = px[1] = px[2] = outlineInk(x, y);
    px[3] = 255;
  };
  // The loops are clamped to the frame, and ink also rejects off-frame points, so a region partly
  // off screen draws only its visible sides.
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min(right, out.width - 1);
  for (int64_t x = x0; x <= x1; ++x) ink(x, top), ink(x, bottom);
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min(bottom, out.height - 1);
  for (int64_t y = y0; y <= y1; ++y) ink(left, y), ink(right, y);
}

}  // namespace glimm
