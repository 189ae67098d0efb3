/*
 * Works out where a zoomed, panned image lands in a frame, clips that span to the frame, and
 * allocates frames to draw into.
 */
#include "viewer/frame_plan.h"

#include <new>

#include "viewer/geometry.h"

namespace glimm {

int64_t clampInt(int64_t v, int64_t lo, int64_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

FramePlan planFrame(int64_t imgW, int64_t imgH, double zoom, double panX, double panY, int64_t w, int64_t h) {
  FramePlan p;
  p.zoom = zoom;
  const Offset nat = naturalOffset(imgW, imgH, zoom, w, h);
  p.natX = nat.x;
  p.natY = nat.y;
  const int64_t newW = truncPixel(static_cast<double>(imgW) * zoom);
  const int64_t newH = truncPixel(static_cast<double>(imgH) * zoom);
  // The position is the centring offset plus the pan, truncated toward zero.
  p.ox = truncPixel(nat.x + panX);
  p.oy = truncPixel(nat.y + panY);
  p.drawW = newW;
  p.drawH = newH;
  p.startOX = p.ox;
  p.startOY = p.oy;
  // This clips the left edge. With ox = -10 and a 100-pixel-wide scaled image, the span starts at
  // 0 and is 90 wide, and the right-edge check below cuts it to 50 in a 50-wide frame.
  if (p.startOX < 0) {
    p.drawW += p.startOX;
    p.startOX = 0;
  }
  if (p.startOY < 0) {
    p.drawH += p.startOY;
    p.startOY = 0;
  }
  if (p.startOX + p.drawW > w) p.drawW = w - p.startOX;
  if (p.startOY + p.drawH > h) p.drawH = h - p.startOY;
  return p;
}

Image newFrame(int64_t w, int64_t h) {
  Image out;
  // Every pixel is written by the caller, so the buffer is left uninitialised.
  if (w > 0 && h > 0 && !out.pixels.allocateReused(static_cast<size_t>(w * h * 4))) throw std::bad_alloc();
  out.width = w;
  out.height = h;
  return out;
}

}  // namespace glimm
