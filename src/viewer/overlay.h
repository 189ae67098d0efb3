#pragma once
// What the optional display modes add to a frame after the image is drawn:
// a checkerboard behind transparent pixels, and each pixel's values written
// inside it once a pixel is large enough on screen to hold them. Neither
// runs while its mode is off.
#include <cstdint>
#include <string>
#include <vector>

#include "base/channel_groups.h"
#include "base/image.h"
#include "viewer/channel.h"
#include "viewer/frame_plan.h"

namespace glimm {

// The checkerboard: squares of checkSize frame pixels, fixed on screen (the
// frame's top-left square is light), in two greys.
inline constexpr int64_t checkSize = 8;
inline constexpr uint8_t checkLight = 153;
inline constexpr uint8_t checkDark = 102;

// Every frame pixel of the plan's visible span becomes its colour over the
// check behind it, opaque: c * a / 255 + check * (255 - a) / 255, rounded.
void compositeOverChecks(const FramePlan& p, Image& out);

// The lines written inside pixel (x, y): one per channel, "hex decimal" for
// integers (decimal right-aligned to the depth's widest value), the value
// for floats.
std::vector<std::string> valueLines(const Image& src, int64_t x, int64_t y);

// How many times the font is enlarged to write the values of a pixel of
// format f inside a pixel of zoom x zoom frame pixels: sized for the
// format's longest line (so every pixel of an image gets the same size),
// with a margin of two font pixels on each side; up to 4, and 0 when the
// lines do not fit.
int64_t valueScale(const SampleFormat& f, double zoom);

// Writes lines of the built-in font (font.h) at frame position (left, top),
// enlarged s times, in grey `ink`, clipped to the frame.
void writeLines(const std::vector<std::string>& lines, int64_t left, int64_t top, int64_t s, uint8_t ink, Image& out);

// Writes the values of every visible pixel of src inside it, centred, in
// black over light pixels and white over dark ones (a pixel's lightness is
// its colour in `drawn`, the picture as the frame shows it, over the
// checkerboard's mean grey, or over black, by its alpha). With Y, Cb or Cr
// shown, the values are that plane's sample holding the pixel. Nothing when
// they do not fit, nor on pixels outside the data of `group` (a file's
// channel group, when given).
void drawValues(const Image& src, const Image& drawn, Channel channel, const FramePlan& p, bool overChecks, Image& out,
                const ChannelGroup* group = nullptr);

}  // namespace glimm
