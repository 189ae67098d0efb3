#pragma once
// What one press of a mode's key makes of the view's options: the steps the
// command table names beside each key. A step reads the view only to know
// what its image has (channels, float samples, a kept reference) and
// returns the options to set; a step that does not apply returns them as
// they are.
#include "viewer/glimmer.h"
#include "viewer/options.h"

namespace glimm {

using OptionStep = ViewOptions (*)(const Glimmer& g);

// Turns one flag of the options on or off.
template <bool ViewOptions::*flag>
ViewOptions toggled(const Glimmer& g) {
  ViewOptions o = g.Options();
  o.*flag = !(o.*flag);
  return o;
}

// The next of the image's channels (channelsOf) after the one shown, colour
// after the last; an image with none stays in colour.
ViewOptions nextChannel(const Glimmer& g);

// The next of the file's channel groups after the one shown, the first
// after the last; a file with fewer than two stays as it is.
ViewOptions nextGroup(const Glimmer& g);

// One stop down or up: the difference's gain while the difference is shown
// (within 0 .. maxDiffGain), otherwise the exposure of a float image (within
// +-maxExposure); nothing at either end, nor for other images.
ViewOptions stopDown(const Glimmer& g);
ViewOptions stopUp(const Glimmer& g);

// Off, the perceptual map over the image's range, over the exposure's window
// (float images), the diverging map, off again.
ViewOptions nextFalseColour(const Glimmer& g);

// The next way of making R'G'B' of the planes (matrix_choice.h), as stated
// after the last; nothing for an image without planes.
ViewOptions nextMatrix(const Glimmer& g);

// Off, absolute, signed, off again; nothing without a reference.
ViewOptions nextDifference(const Glimmer& g);

// The region's panel: off, linear counts, log counts, off again.
ViewOptions nextPanel(const Glimmer& g);

}  // namespace glimm
