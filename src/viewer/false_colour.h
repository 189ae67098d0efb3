#pragma once
// False colour for one channel: the stored values of the channel shown alone
// (C's channel, or the only one of a grey image) mapped to colour, so small
// steps between values show. Perceptual: matplotlib's viridis over the
// channel's least to greatest value in the image. Diverging: matplotlib's
// coolwarm around 0, from -m to +m where m is the largest magnitude, for
// signed values. Each pixel's colour follows from its stored value exactly
// as matplotlib maps a normalised value t in [0, 1] through a 256-entry map:
// entry floor(256 t), the last for t = 1. NaN is drawn black; infinities
// take the map's ends; only finite values set the range.
#include <array>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/image.h"
#include "viewer/channel.h"

namespace glimm {

// Exposure: viridis over the exposure's window of a float image, the stored
// values 0 .. 2^-stops that its raster spreads from black to white.
enum class FalseColour : uint8_t { Off, Perceptual, Exposure, Diverging };

// The maps' 256 entries, R, G, B (colour_maps.cpp).
using ColourMap = std::array<std::array<uint8_t, 3>, 256>;
const ColourMap& viridisMap();
const ColourMap& coolwarmMap();

struct ValueRange {
  double low = 0, high = 0;
};

// Whether img has one channel to map while channel c is shown: c itself, or
// Colour on a grey image.
bool hasOneChannel(const Image& img, Channel c);

// out becomes img's size, opaque, each pixel the mode's colour for the value
// of the mapped channel (hasOneChannel must hold); range gets the values the
// map spans: the image's, those of the pixels `within` (a rectangle inside
// the image) when given, or `over` when given. Refused as allocateImage
// refuses.
Error falseColourImage(const Image& img, Channel c, FalseColour mode, Image& out, ValueRange& range,
                       const ValueRange* over = nullptr, const Rect* within = nullptr);

// "false colour viridis 12 .. 240", "false colour coolwarm -0.5 .. 0.5",
// "false colour viridis 0 .. 0.25 (exposure window)", and with the range
// taken over a marked region "false colour viridis 12 .. 40 (region)".
std::string falseColourText(FalseColour mode, const ValueRange& r, bool region = false);

}  // namespace glimm
