#pragma once
// The status line under the view: image size, zoom, sampling, colour standard
// and Y direction and, while the pointer rests on a pixel at 1x or more, that
// pixel's position, RGB and YCbCr values.
#include <optional>
#include <string>

namespace glimm {

class Glimmer;

// "1/4x", "1/2x", "1x", "2x", ... "2048x".
std::string zoomLabel(double z);

// The line for the viewer's current state: the readout form, or the dash
// form when there is no pixel to show; nothing when the recorded pixel lies
// outside the image.
std::optional<std::string> statusLine(const Glimmer& g);

// The dash form for the view's zoom and flags, without the image size: also
// the line shown before any image is opened.
std::string dashStatusLine(const Glimmer& g);

}  // namespace glimm
