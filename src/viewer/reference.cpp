// The kept reference image: the view shows it in place of the current image
// with the same zoom, pan and modes, so the same pixel is seen in both.
#include "viewer/glimmer.h"

namespace glimm {

void Glimmer::SetReference(Glimmer* ref) {
  reference = ref;
  flipped = false;
  Refresh();
  emitStatus();
}

void Glimmer::ToggleFlip() {
  if (!reference) return;
  flipped = !flipped;
  // A float reference is drawn at this view's exposure, and in its channel
  // when it has it.
  if (flipped) {
    reference->SetExposure(exposure);
    reference->SetChannel(channel);
  }
  Refresh();
  emitStatus();
}

}  // namespace glimm
