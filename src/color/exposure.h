#pragma once
// The 8-bit raster of a float image at an exposure: each linear value times
// 2^stops, clamped to [0, 1], sRGB-encoded and rounded to the nearest byte;
// alpha clamped to [0, 1] and scaled to 255, rounded; grey replicated.
//
// The result is exactly that formula evaluated in double precision on the
// stored value (NaN and negative values give 0, +inf 255 at any exposure),
// made fast with tables: halfs go through a table of all 65536 patterns
// made for the call, floats through a bucket table of the [0, 1] range
// that holds, for each bucket, its byte and the one value inside it, if
// any, where the byte steps up.
#include <cstdint>

#include "base/image.h"

namespace glimm {

// The exposures the raster may be made at; stops outside are clamped.
constexpr int kMaxExposureStops = 1000;

// Fills image.pixels from image.samples, which must hold F16 or F32 samples,
// where the decoder wrote them (image.written): the rest is left untouched.
void exposeRaster(Image& image, int stops);
// The same from image's samples into rgba, a raster of image's size.
void exposeSamples(const Image& image, int stops, uint8_t* rgba);

// Fills image.pixels from image.samples, which must hold U32 samples, where
// the decoder wrote them: each sample's high byte, grey replicated.
void uintRaster(Image& image);

// One colour value as the raster shows it: the formula above.
uint8_t exposedByte(float linear, int stops);

}  // namespace glimm
