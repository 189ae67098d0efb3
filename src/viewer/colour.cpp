// Colour management on request: a second raster, converted once from the
// stored one whenever that changes, that frames are drawn from.
#include "color/manage.h"
#include "viewer/glimmer.h"

namespace glimm {

void Glimmer::remakeManaged() {
  managed = Image();
  colourError.clear();
  if (!colourManaged || !hasImage) return;
  // A file that says nothing is sRGB already: with no display profile there
  // is nothing to convert, and frames stay exactly the stored raster.
  if (nrgba.meta.colour.empty() && displayProfile.empty()) return;
  Image out;
  Error e;
  runWork([&] { e = manageColour(nrgba, nrgba.meta.colour, displayProfile, out); });
  if (e) {
    colourError = e.text();
  } else {
    managed = std::move(out);
  }
}

void Glimmer::SetColourManaged(bool v) {
  if (v == colourManaged) return;
  colourManaged = v;
  remakeManaged();
}

void Glimmer::ToggleColour() {
  SetColourManaged(!colourManaged);
  Refresh();
  emitStatus();
}

}  // namespace glimm
