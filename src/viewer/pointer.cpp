// Pointer handlers of the view: the pointer is mapped to the image pixel
// under it for the status line, each wheel notch zooms one step about the
// last hover position, a drag pans, a right drag marks the region, and a
// press in the per-frame strip chooses a frame.
#include <algorithm>
#include <cmath>

#include "viewer/geometry.h"
#include "viewer/glimmer.h"
#include "viewer/region.h"
#include "viewer/strip.h"

namespace glimm {

void Glimmer::MouseIn(const tk::PointEvent& ev) {
  lastMouseX = truncPixel(ev.position.x);
  lastMouseY = truncPixel(ev.position.y);
  updateMousePos(ev);
}

void Glimmer::MouseMoved(const tk::PointEvent& ev) {
  lastMouseX = truncPixel(ev.position.x);
  lastMouseY = truncPixel(ev.position.y);
  updateMousePos(ev);
}

void Glimmer::MouseOut() {
  mouseInImg = false;
  emitStatus();
}

// Maps with the fractional pointer position and the last frame's centring
// offsets, so the pixel named is the one drawn under the pointer.
void Glimmer::updateMousePos(const tk::PointEvent& ev) {
  const double relX = (static_cast<double>(ev.position.x) - natX) - panX;
  const double relY = (static_cast<double>(ev.position.y) - natY) - panY;
  const double zoom = zoomLevels[static_cast<size_t>(zoomIdx)];
  const double newW = static_cast<double>(imgW) * zoom;
  const double newH = static_cast<double>(imgH) * zoom;
  if (relX >= 0 && relY >= 0 && relX < newW && relY < newH) {
    mouseImgX = truncPixel(relX / zoom);
    mouseImgY = truncPixel(relY / zoom);
    mouseInImg = true;
  } else {
    mouseInImg = false;
  }
  emitStatus();
}

void Glimmer::Pressed(const tk::PointEvent& ev) {
  pressInStrip_ = StripShown() && static_cast<int64_t>(ev.position.y) >= widgetH - stripHeight &&
                  static_cast<int64_t>(ev.position.y) < widgetH;
  if (pressInStrip_ && frameChosen)
    frameChosen(stripFrameAt(static_cast<int64_t>(ev.position.x), widgetW, table_->frames));
}

void Glimmer::Dragged(const tk::DragEvent& ev) {
  if (pressInStrip_ || (ev.dx == 0 && ev.dy == 0)) return;
  panX += ev.dx;
  panY += ev.dy;
  Refresh();
}

// As the frame maps it: frame pixel f shows image pixel floor((f - ox) / zoom).
std::pair<int64_t, int64_t> Glimmer::pixelAt(tk::Position p) const {
  const double zoom = zoomLevels[static_cast<size_t>(zoomIdx)];
  const auto at = [zoom](double pos, double origin, int64_t size) {
    const double f = std::floor(pos) - static_cast<double>(truncPixel(origin));
    return std::clamp<int64_t>(truncPixel(std::floor(f / zoom)), 0, std::max<int64_t>(size - 1, 0));
  };
  return {at(p.x, natX + panX, imgW), at(p.y, natY + panY, imgH)};
}

void Glimmer::RightPressed(const tk::PointEvent& ev) {
  marking_ = true;
  markMoved_ = false;
  markFrom_ = pixelAt(ev.position);
}

void Glimmer::RightDragged(const tk::DragEvent& ev) {
  if (!marking_ || imgW == 0 || imgH == 0) return;
  markMoved_ = true;
  const auto [x, y] = pixelAt(ev.position);
  SetRegion(spanned(markFrom_.first, markFrom_.second, x, y));
}

void Glimmer::RightReleased(const tk::PointEvent&) {
  if (marking_ && !markMoved_) SetRegion(std::nullopt);
  marking_ = false;
}

// Only the sign of the vertical delta counts: negative (wheel towards the
// user) zooms in, positive zooms out; one step per event.
void Glimmer::Scrolled(const tk::ScrollEvent& ev) {
  if (ev.dy < 0) {
    MouseWheelZoomIn();
  } else if (ev.dy > 0) {
    MouseWheelZoomOut();
  }
}

}  // namespace glimm
