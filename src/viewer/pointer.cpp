// Pointer handlers of the view: the pointer is mapped to the image pixel
// under it for the status line, each wheel notch zooms one step about the
// last hover position, a drag pans, and a press in the per-frame strip
// chooses a frame.
#include "viewer/geometry.h"
#include "viewer/glimmer.h"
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
