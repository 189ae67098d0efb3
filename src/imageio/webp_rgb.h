#pragma once
// libwebp's conversion of decoded VP8 planes to RGBA, reproduced: its
// "fancy" chroma upsampling (each output chroma value 9:3:3:1 of the four
// nearest samples, rounded in its fixed point) and its 14-bit fixed-point
// BT.601 limited-range matrix. It gives the bytes WebPDecode's MODE_RGBA
// gives (tests/unit/planes_test.cpp holds it to that), so one decode yields
// both the planes and the raster.
#include <cstdint>

#include "base/image.h"

namespace glimm {

// Writes out's rows (out is the planes' size) from 4:2:0 8-bit planes, alpha
// from `alpha` (width x height bytes) or 255 when it is null.
void webpPlanesToRgba(const Planes& planes, const uint8_t* alpha, Image& out);

}  // namespace glimm
