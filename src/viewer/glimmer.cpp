#include "viewer/glimmer.h"

#include "viewer/geometry.h"

namespace glimm {

std::shared_ptr<Glimmer> NewViewer(Image img) {
  auto g = std::make_shared<Glimmer>();
  g->imgW = img.width;
  g->imgH = img.height;
  // The decoder already delivers 8-bit non-premultiplied RGBA: keep its
  // buffer rather than holding a second full-size copy.
  g->nrgba = std::move(img);
  g->hasImage = true;
  return g;
}

void Glimmer::FitZoom(int64_t clientW, int64_t clientH) {
  if (imgW <= clientW && imgH <= clientH) {
    zoomIdx = 2;
  } else if (imgW / 2 <= clientW && imgH / 2 <= clientH) {
    zoomIdx = 1;
  } else {
    zoomIdx = 0;
  }
  panX = panY = 0;
}

void Glimmer::zoomAbout(int64_t dir, double ax, double ay) {
  const double oldZoom = zoomLevels[static_cast<size_t>(zoomIdx)];
  zoomIdx += dir;
  const double newZoom = zoomLevels[static_cast<size_t>(zoomIdx)];
  const Offset pan = anchoredPan({imgW, imgH, widgetW, widgetH, oldZoom, newZoom, ax, ay, panX, panY});
  panX = pan.x;
  panY = pan.y;
  Refresh();
}

void Glimmer::zoomAtCenter(int64_t dir) {
  zoomAbout(dir, static_cast<double>(widgetW) / 2, static_cast<double>(widgetH) / 2);
}

void Glimmer::zoomAtMouse(int64_t dir) {
  zoomAbout(dir, static_cast<double>(lastMouseX), static_cast<double>(lastMouseY));
}

constexpr int64_t lastZoomIdx = static_cast<int64_t>(zoomLevels.size()) - 1;

void Glimmer::ZoomIn() {
  if (zoomIdx >= lastZoomIdx) return;
  zoomAtCenter(+1);
  emitStatus();
}

void Glimmer::ZoomOut() {
  if (zoomIdx <= 0) return;
  zoomAtCenter(-1);
  emitStatus();
}

void Glimmer::MouseWheelZoomIn() {
  if (zoomIdx >= lastZoomIdx) return;
  zoomAtMouse(+1);
  emitStatus();
}

void Glimmer::MouseWheelZoomOut() {
  if (zoomIdx <= 0) return;
  zoomAtMouse(-1);
  emitStatus();
}

void Glimmer::ResetZoom() {
  zoomIdx = defaultZoomIdx;
  panX = panY = 0;
  Refresh();
  emitStatus();
}

void Glimmer::PanLeft() {
  panX += static_cast<double>(panStep);
  Refresh();
  emitStatus();
}

void Glimmer::PanRight() {
  panX -= static_cast<double>(panStep);
  Refresh();
  emitStatus();
}

void Glimmer::PanUp() {
  panY += static_cast<double>(panStep);
  Refresh();
  emitStatus();
}

void Glimmer::PanDown() {
  panY -= static_cast<double>(panStep);
  Refresh();
  emitStatus();
}

void Glimmer::ToggleSmooth() {
  smooth = !smooth;
  Refresh();
  emitStatus();
}

// The colour standard and the row numbering affect only the readout.
void Glimmer::ToggleStandard() {
  bt709 = !bt709;
  emitStatus();
}

void Glimmer::ToggleFlipY() {
  flipY = !flipY;
  emitStatus();
}

void Glimmer::SetStatusCallback(std::function<void(const std::string&)> fn) {
  statusCallback = std::move(fn);
  emitStatus();
}

}  // namespace glimm
