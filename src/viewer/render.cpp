#include "viewer/render.h"

#include <algorithm>
#include <cstring>

#include "viewer/geometry.h"
#include "viewer/glimmer.h"
#include "viewer/overlay.h"
#include "viewer/render_fast.h"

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
  if (w > 0 && h > 0 && !out.pixels.allocateReused(static_cast<size_t>(w * h * 4))) throw std::bad_alloc();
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
  const Glimmer& shown = Shown();
  const FramePlan plan = planFrame(shown.imgW, shown.imgH, zoomLevels[static_cast<size_t>(zoomIdx)], panX, panY, w, h);
  natX = plan.natX;
  natY = plan.natY;
  if (difference != DiffMode::Off && reference) {
    // Opaque, and made of both images' samples: no checks; values are the
    // differences.
    drawDifference(nrgba, reference->nrgba, plan, difference, diffGain, channel, out);
    if (showValues) drawDifferenceValues(nrgba, reference->nrgba, plan, out);
    return out;
  }
  drawFrame(shown.channel == Channel::Colour ? shown.shownRaster() : shown.channelImage, plan, smooth, out);
  if (checks) compositeOverChecks(plan, out);
  if (showValues) drawValues(shown.nrgba, plan, checks, out);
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
