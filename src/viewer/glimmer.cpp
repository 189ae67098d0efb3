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

void Glimmer::ReplaceImage(Image img, int64_t index, int64_t count, int64_t delayMs) {
  imgW = img.width;
  imgH = img.height;
  nrgba = std::move(img);
  metrics.reset();
  frameIndex = index;
  frameCount = count;
  frameDelayMs = delayMs;
  // The frame comes as stored: turned (R), colour-managed (M) and, a float
  // frame, made at the exposure in force, in the order the first one was.
  const bool turn = oriented, manage = colourManaged;
  oriented = colourManaged = false;
  managed = Image();
  colourError.clear();
  applyOrientation(turn);
  SetColourManaged(manage);
  const int64_t e = exposure;
  exposure = 0;
  SetExposure(e);
  SetDifference(difference);
  Refresh();
  emitStatus();
}

void Glimmer::runWork(const std::function<void()>& work) const {
  if (runLong) {
    runLong(work);
  } else {
    work();
  }
}

std::shared_ptr<Glimmer> Glimmer::GiveUpImage() {
  auto g = std::make_shared<Glimmer>();
  g->nrgba = std::move(nrgba);
  g->managed = std::move(managed);
  g->hasImage = hasImage;
  g->imgW = imgW;
  g->imgH = imgH;
  g->oriented = oriented;
  g->colourManaged = colourManaged;
  g->colourError = colourError;
  g->displayProfile = displayProfile;
  g->exposure = exposure;
  g->formatName = formatName;
  g->frameIndex = frameIndex;
  g->frameCount = frameCount;
  g->frameDelayMs = frameDelayMs;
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

// One step along the ladder about the anchor, in frame pixels, with the pan
// moved so the image point under the anchor stays there.
void Glimmer::stepZoom(int64_t dir, ZoomAnchor anchor) {
  const int64_t to = zoomIdx + dir;
  if (to < 0 || to >= static_cast<int64_t>(zoomLevels.size())) return;
  const bool centre = anchor == ZoomAnchor::Centre;
  const double ax = centre ? static_cast<double>(widgetW) / 2 : static_cast<double>(lastMouseX);
  const double ay = centre ? static_cast<double>(widgetH) / 2 : static_cast<double>(lastMouseY);
  const double oldZoom = zoomLevels[static_cast<size_t>(zoomIdx)];
  zoomIdx = to;
  const double newZoom = zoomLevels[static_cast<size_t>(zoomIdx)];
  const Offset pan = anchoredPan({imgW, imgH, widgetW, widgetH, oldZoom, newZoom, ax, ay, panX, panY});
  panX = pan.x;
  panY = pan.y;
  Refresh();
  emitStatus();
}

void Glimmer::ZoomIn() { stepZoom(+1, ZoomAnchor::Centre); }
void Glimmer::ZoomOut() { stepZoom(-1, ZoomAnchor::Centre); }
void Glimmer::MouseWheelZoomIn() { stepZoom(+1, ZoomAnchor::Pointer); }
void Glimmer::MouseWheelZoomOut() { stepZoom(-1, ZoomAnchor::Pointer); }

void Glimmer::ResetZoom() {
  zoomIdx = defaultZoomIdx;
  panX = panY = 0;
  Refresh();
  emitStatus();
}

// Moves one axis only, so the other keeps its exact value.
void Glimmer::stepPan(double& axis, int64_t dir) {
  axis += static_cast<double>(dir * panStep);
  Refresh();
  emitStatus();
}

void Glimmer::PanLeft() { stepPan(panX, +1); }
void Glimmer::PanRight() { stepPan(panX, -1); }
void Glimmer::PanUp() { stepPan(panY, +1); }
void Glimmer::PanDown() { stepPan(panY, -1); }

void Glimmer::ToggleSmooth() {
  smooth = !smooth;
  Refresh();
  emitStatus();
}

// The colour standard and the row numbering affect only the readout.
void Glimmer::ToggleStandard() {
  bt709 = !bt709;
  pairChanged();  // luma for the pair's SSIM follows the standard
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
