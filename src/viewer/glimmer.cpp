#include "viewer/glimmer.h"

#include <algorithm>

#include "viewer/geometry.h"

namespace glimm {

namespace {

// The most pixels whose pair figures are worked out without the busy bar.
constexpr int64_t kPanelAtOnce = 4 << 20;

}  // namespace

Glimmer::Glimmer(PicturePtr pic) : picture_(std::move(pic)) { derive(); }

std::shared_ptr<Glimmer> NewViewer(Image img, PictureInfo info) {
  // The decoder already delivers 8-bit non-premultiplied RGBA: keep its
  // buffer rather than holding a second full-size copy.
  return std::make_shared<Glimmer>(makePicture(std::move(img), std::move(info)));
}

const Image& Glimmer::nrgba() const {
  static const Image none;
  return look_.raster ? *look_.raster : none;
}

void Glimmer::SetPicture(PicturePtr pic) {
  picture_ = std::move(pic);
  derive();
  Refresh();
  emitStatus();
}

void Glimmer::SetOptions(ViewOptions o) {
  o.exposure = std::clamp<int64_t>(o.exposure, -maxExposure, maxExposure);
  o.diffGain = std::clamp<int64_t>(o.diffGain, 0, maxDiffGain);
  const ViewOptions before = options_;
  options_ = o;
  if (Difference() != DiffMode::Off) flipped_ = false;
  derive();
  if (before.inspector && !o.inspector && inspectorCallback) inspectorCallback(nullptr);
  ViewOptions drawnBefore = before;
  drawnBefore.inspector = o.inspector;
  if (drawnBefore == o) {  // the inspector line alone: nothing else to draw or say
    emitInspector();
    return;
  }
  Refresh();
  emitStatus();
}

void Glimmer::derive() {
  // The difference reads the reference's samples only, of the same channel
  // group, converted and turned as the image's are; the rest of its look is
  // made while it is on screen.
  ViewOptions refOptions;
  refOptions.group = options_.group;
  refOptions.matrix = options_.matrix;
  refOptions.oriented = options_.oriented;
  if (flipped_) refOptions = options_;
  Look next, nextRef;
  const auto work = [&] {
    next = deriveLook(picture_, options_, displayProfile, look_, region_);
    nextRef = deriveLook(reference_, refOptions, displayProfile, refLook_, region_);
  };
  if (derivationIsLong(picture_, options_, displayProfile, look_, region_) ||
      derivationIsLong(reference_, refOptions, displayProfile, refLook_, region_)) {
    runWork(work);
  } else {
    work();
  }
  look_ = std::move(next);
  refLook_ = std::move(nextRef);
  const int64_t w = look_.image ? look_.image->width : 0, h = look_.image ? look_.image->height : 0;
  const bool reshaped = w != imgW || h != imgH;
  imgW = w;
  imgH = h;
  // The pair's metrics, worked out while the difference is shown and kept
  // while the two images and the standard for luma stay.
  const std::pair<const Image*, const Image*> of{look_.image.get(), refLook_.image.get()};
  if (metricsOf_ != of || metricsBT709_ != bt709) metrics_.reset();
  if (Difference() != DiffMode::Off && !metrics_) {
    Metrics worked;
    runWork([&] { worked = compareImages(*of.first, *of.second, bt709); });
    metrics_ = std::move(worked);
    metricsOf_ = of;
    metricsBT709_ = bt709;
  }
  if (region_ && region_->clippedTo(imgW, imgH) != *region_) region_.reset();
  updatePanel();
  if (reshaped && widgetW > 0) {
    // The next frame centres the new shape; the pointer names what will be under it.
    const Offset nat = naturalOffset(imgW, imgH, zoomLevels[static_cast<size_t>(zoomIdx)], widgetW, widgetH);
    natX = nat.x;
    natY = nat.y;
    if (mouseInImg) updateMousePos(tk::PointEvent{{static_cast<float>(lastMouseX), static_cast<float>(lastMouseY)}});
  }
}

void Glimmer::SetRegion(std::optional<Rect> r) {
  if (r && (r->empty() || r->clippedTo(imgW, imgH) != *r)) r.reset();
  if (r == region_) return;
  region_ = r;
  // False colour takes its range over the region.
  if (look_.askedRegion != region_ &&
      (options_.falseColour == FalseColour::Perceptual || options_.falseColour == FalseColour::Diverging)) {
    derive();
    emitInspector();
  }
  updatePanel();
  Refresh();
}

void Glimmer::updatePanel() {
  // While flipped, the reference's own figures: what its own view shows.
  const Look& shown = shownLook();
  if (options_.panel == PanelMode::Off || !shown.image) {
    panel_.reset();
    panelOf_ = {};
    return;
  }
  const Channel c = shown.channel;
  const Image* ref = flipped_ ? nullptr : refLook_.image.get();
  const PanelKey key{shown.image.get(), ref, region_, c == Channel::Y || c == Channel::Cb || c == Channel::Cr, bt709};
  if (panel_ && key == panelOf_) return;
  PanelFigures figures;
  const auto work = [&] { figures = panelFigures(*shown.image, ref, region_, c, bt709); };
  // Integer figures of a few megapixels follow a drag at once; the pair's
  // metrics and float figures over a large area take a moment, with the
  // window kept alive.
  const Rect area = region_.value_or(Rect{0, 0, imgW, imgH});
  const bool slow =
      ref || shown.image->samples.format.type == SampleType::F32 || shown.image->samples.format.type == SampleType::U32;
  if (slow && area.width * area.height > kPanelAtOnce) {
    runWork(work);
  } else {
    work();
  }
  panel_ = std::move(figures);
  panelOf_ = key;
}

void Glimmer::runWork(const std::function<void()>& work) const {
  if (runLong) {
    runLong(work);
  } else {
    work();
  }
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
  derive();
  if (panel_) Refresh();  // the panel's SSIM follows the standard  // luma for the pair's SSIM follows the standard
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

void Glimmer::SetNote(std::string note) {
  note_ = std::move(note);
  emitInspector();
}

void Glimmer::SetPlaying(std::string text) {
  playing_ = std::move(text);
  emitInspector();
}

void Glimmer::SetInspectorCallback(std::function<void(const InspectorLine*)> fn) {
  inspectorCallback = std::move(fn);
  emitInspector();
}

}  // namespace glimm
