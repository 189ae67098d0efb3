#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The OpenEXR decoder (format name "exr"), through the OpenEXR library (its
// core library checks the header within the budget, its reader reads the
// pixels): the first part of the file, scan-line or tiled (its full-resolution
// level), half, float or uint channels, taken as R, G, B and A, or Y and A.
// The image is the display window: data outside it is cut, and pixels of
// it the data window does not cover are transparent black (the samples get
// an alpha channel for them if the file has none). Float samples show at
// exposure 0 in the raster; uint samples by their high byte.
const Decoder& exrDecoder();
}  // namespace glimm
