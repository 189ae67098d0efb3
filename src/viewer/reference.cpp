// The kept reference image: the view shows it in place of the current image
// with the same zoom, pan and options, so the same pixel is seen in both; or
// shows their difference, with the pair's metrics; and finds the pixels
// where they differ.
#include <algorithm>
#include <cmath>

#include "viewer/glimmer.h"

namespace glimm {

void Glimmer::SetReference(PicturePtr ref) {
  reference_ = std::move(ref);
  flipped_ = false;
  if (!reference_) options_.difference = DiffMode::Off, options_.frameTable = false;
  derive();
  Refresh();
  emitStatus();
}

void Glimmer::SetPictures(PicturePtr pic, PicturePtr ref) {
  picture_ = std::move(pic);
  reference_ = std::move(ref);
  derive();
  Refresh();
  emitStatus();
}

void Glimmer::SetFrameTable(std::shared_ptr<const FrameTable> table) {
  table_ = std::move(table);
  if (!options_.frameTable) return;
  Refresh();
  emitInspector();
}

void Glimmer::ToggleFlip() {
  if (!reference_) return;
  flipped_ = !flipped_;
  options_.difference = DiffMode::Off;
  derive();
  Refresh();
  emitStatus();
}

bool Glimmer::NextDifference(bool fromStart) {
  if (!reference_ || !look_.image) return false;
  const bool from = !fromStart && mouseInImg && mouseImgX < imgW && mouseImgY < imgH;
  std::optional<std::pair<int64_t, int64_t>> at;  // a whole equal pair is read through: long work
  const Image& a = *look_.image;
  const Image& b = *refLook_.image;
  runWork([&] { at = nextDifference(a, b, from ? mouseImgX : -1, from ? mouseImgY : 0); });
  if (!at) return false;
  // The pixel's centre goes to the view's centre, in whole frame pixels.
  const double zoom = zoomLevels[static_cast<size_t>(zoomIdx)];
  const auto centre = [&](int64_t size, double nat, int64_t px) {
    return std::floor(static_cast<double>(size) / 2 - nat - (static_cast<double>(px) + 0.5) * zoom);
  };
  panX = centre(widgetW, natX, at->first);
  panY = centre(widgetH, natY, at->second);
  mouseImgX = at->first;
  mouseImgY = at->second;
  mouseInImg = true;
  // The wheel then zooms about that pixel.
  lastMouseX = widgetW / 2;
  lastMouseY = widgetH / 2;
  Refresh();
  emitStatus();
  return true;
}

}  // namespace glimm
