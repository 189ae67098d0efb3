#pragma once
// The inspector line, shown under the view while the inspector is on: on the
// left the values of the pixel under the pointer as the file holds them, at
// 1x or more (below 1x, as in the status line, no pixel is named); on the
// right what the image is. With a kept reference the right end says so, and
// while the reference is on screen both ends are the reference's, marked
// "reference: ". A reference stepped with the image that has fewer frames
// and shows its last is said ("reference has only 3 frames: its last is
// compared"), and so is the per-frame table's progress while its strip is
// shown (frame_table.h). The view's note about the file, when it has one,
// ends it.
#include <cstdint>
#include <optional>
#include <string>

namespace glimm {

class Glimmer;

struct InspectorLine {
  std::string values;  // "16-bit RGBA 0A32 3412 FFCD FFFF (2610 13330 65485 65535)"
  std::string image;   // "png 640x480 RGBA 16-bit integer"
  // While the difference from the reference is shown: the values part adds
  // the reference's and the difference, the image part names the mode and
  // gain, and this holds the pair's metrics (empty otherwise).
  std::string metrics = {};
  bool operator==(const InspectorLine&) const = default;
};

// The line for the viewer's current state, with dashes for the values when
// there is no pixel to show; nothing when the recorded pixel lies outside
// the image.
std::optional<InspectorLine> inspectorLine(const Glimmer& g);

// What the image part says of a file's EXIF orientation o (1 to 8), shown
// applied or as stored: "EXIF orientation 6: shown as stored, up is at the left".
std::string orientationText(uint8_t o, bool applied);

}  // namespace glimm
