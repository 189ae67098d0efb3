#pragma once
// The view's optional modes as one plain value, carried from one image to the
// next. Each is off in a new view, and while all are off the frame and the
// lines are those of the plain view. A field is what the user asked for:
// what an image cannot show (a channel it lacks, an exposure of an integer
// image, a turn that does not fit the memory) is left out when the view is
// derived (look.h) and the request stays for the next image.
#include <cstdint>

#include "viewer/channel.h"
#include "viewer/difference.h"
#include "viewer/false_colour.h"
#include "viewer/matrix_choice.h"
#include "viewer/panel.h"

namespace glimm {

// The exposure of a float image's raster, in stops, stays within this range.
inline constexpr int64_t maxExposure = 20;

struct ViewOptions {
  // The file's channel group shown (base/channel_groups.h): 0, the first,
  // is the image itself. A file with fewer groups shows its first.
  int64_t group = 0;
  bool inspector = false;                      // the inspector line under the view
  bool values = false;                         // values written on pixels large enough to hold them
  bool checks = false;                         // transparent pixels over a checkerboard
  bool oriented = false;                       // the file's EXIF orientation applied
  bool colourManaged = false;                  // frames converted from the file's colours to the display's
  MatrixChoice matrix = MatrixChoice::Stated;  // how Y'CbCr planes become R'G'B'
  int64_t exposure = 0;                        // stops, for float images
  Channel channel = Channel::Colour;
  FalseColour falseColour = FalseColour::Off;  // for the one channel shown
  // The difference from a kept reference and its gain in stops; off while
  // no reference is kept.
  DiffMode difference = DiffMode::Off;
  int64_t diffGain = 0;
  // The per-frame table of the pair as a strip over the bottom of the view;
  // off while no reference is kept.
  bool frameTable = false;
  // The figures of the marked region (or the whole image) over the view.
  PanelMode panel = PanelMode::Off;

  bool operator==(const ViewOptions&) const = default;
};

}  // namespace glimm
