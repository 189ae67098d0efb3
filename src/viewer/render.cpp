#include "viewer/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "viewer/geometry.h"
#include "viewer/glimmer.h"
#include "viewer/render_fast.h"

namespace glimm {

int64_t clampInt(int64_t v, int64_t lo, int64_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

double lerpF(double c00, double c10, double c01, double c11, double fx, double fy) {
  const double top = c00 + (c10 - c00) * fx;
  const double bot = c01 + (c11 - c01) * fx;
  return top + (bot - top) * fy;
}

Rgba bilinearSample(const Image& img, double x, double y, int64_t w, int64_t h) {
  const auto X = static_cast<int64_t>(std::floor(x));
  const auto Y = static_cast<int64_t>(std::floor(y));
  // x1 and y1 clamp from X + 1 and Y + 1, so where clamping moved x0 (or y0)
  // both columns (rows) coincide and the blend repeats the border pixel.
  const int64_t x0 = clampInt(X, 0, w - 1), y0 = clampInt(Y, 0, h - 1);
  const int64_t x1 = clampInt(X + 1, 0, w - 1), y1 = clampInt(Y + 1, 0, h - 1);
  const uint8_t* c00 = img.row(y0) + x0 * 4;
  const uint8_t* c10 = img.row(y0) + x1 * 4;
  const uint8_t* c01 = img.row(y1) + x0 * 4;
  const uint8_t* c11 = img.row(y1) + x1 * 4;
  const double fx = x - static_cast<double>(x0), fy = y - static_cast<double>(y0);
  uint8_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(lerpF(c00[i], c10[i], c01[i], c11[i], fx, fy));
  return {c[0], c[1], c[2], c[3]};
}

FramePlan planFrame(int64_t imgW, int64_t imgH, double zoom, double panX, double panY, int64_t w, int64_t h) {
  FramePlan p;
  p.zoom = zoom;
  const Offset nat = naturalOffset(imgW, imgH, zoom, w, h);
  p.natX = nat.x;
  p.natY = nat.y;
  const int64_t newW = truncPixel(static_cast<double>(imgW) * zoom);
  const int64_t newH = truncPixel(static_cast<double>(imgH) * zoom);
  p.ox = truncPixel(nat.x + panX);
  p.oy = truncPixel(nat.y + panY);
  p.drawW = newW;
  p.drawH = newH;
  p.startOX = p.ox;
  p.startOY = p.oy;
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
  if (w > 0 && h > 0 && !out.pixels.allocate(static_cast<size_t>(w * h * 4))) throw std::bad_alloc();
  out.width = w;
  out.height = h;
  return out;
}

Image Glimmer::generateImage(int64_t w, int64_t h) {
  w = std::max<int64_t>(w, 0);
  h = std::max<int64_t>(h, 0);
  Image out = newFrame(w, h);
  if (!hasImage) {
    if (out.pixels.data()) std::memset(out.pixels.data(), 0, out.pixels.size());
    return out;
  }
  widgetW = w;
  widgetH = h;
  const FramePlan plan = planFrame(imgW, imgH, zoomLevels[static_cast<size_t>(zoomIdx)], panX, panY, w, h);
  natX = plan.natX;
  natY = plan.natY;
  drawFrame(nrgba, plan, smooth, out);
  return out;
}

glimmerRenderer::glimmerRenderer(Glimmer& viewer)
    : viewer_(viewer),
      raster_(std::make_unique<tk::Raster>([this](int64_t w, int64_t h) { return viewer_.generateImage(w, h); })) {}

void glimmerRenderer::Layout(tk::Size s) { raster_->Resize(s); }

tk::Size glimmerRenderer::MinSize() const { return {400, 300}; }

std::vector<tk::CanvasObject*> glimmerRenderer::Objects() { return {raster_.get()}; }

void glimmerRenderer::Refresh() { raster_->Refresh(); }

std::unique_ptr<tk::WidgetRenderer> Glimmer::CreateRenderer() { return std::make_unique<glimmerRenderer>(*this); }

}  // namespace glimm
