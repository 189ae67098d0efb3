// The file's EXIF orientation applied on request: the image is turned in
// place, so frames, status line, inspector and values all see the image as
// shown, and nothing else needs to know.
#include "base/orientation.h"
#include "viewer/geometry.h"
#include "viewer/glimmer.h"

namespace glimm {

bool Glimmer::applyOrientation(bool on) {
  if (on == oriented) return true;
  const uint8_t o = nrgba.meta.exifOrientation;
  if (hasImage && validOrientation(o) && o != 1) {
    // Turned into a copy while the window may still draw the stored image.
    Image turned;
    Error e;
    runWork([&] { e = orientedCopy(nrgba, on ? o : inverseOrientation(o), {}, turned); });
    if (e) return false;
    turned.meta = std::move(nrgba.meta);
    nrgba = std::move(turned);
    imgW = nrgba.width;
    imgH = nrgba.height;
    remakeManaged();
    SetChannel(channel);  // its grey follows the turned image
    oriented = on;
    pairChanged();
    return true;
  }
  oriented = on;
  return true;
}

void Glimmer::SetOriented(bool v) { applyOrientation(v); }

void Glimmer::ToggleOrientation() {
  if (!applyOrientation(!oriented)) return;
  // The next frame centres the new shape; the pointer names what will be under it.
  const Offset nat = naturalOffset(imgW, imgH, zoomLevels[static_cast<size_t>(zoomIdx)], widgetW, widgetH);
  natX = nat.x;
  natY = nat.y;
  Refresh();
  if (mouseInImg) {
    updateMousePos(tk::PointEvent{{static_cast<float>(lastMouseX), static_cast<float>(lastMouseY)}});
  } else {
    emitStatus();
  }
}

}  // namespace glimm
