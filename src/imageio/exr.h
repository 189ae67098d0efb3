#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The OpenEXR decoder (format name "exr"), through the OpenEXR library (its
// core library checks the headers within the budget, its reader reads the
// pixels): every part of the file, scan-line or tiled (its full-resolution
// level; deep parts after the first are left out), half, float or uint
// channels, grouped as exr_groups.h says. The first group (the default
// layer R, G, B and A, or Y and A; else the file's first group) is the
// image's samples and raster; every other group keeps its channels' planes
// at their own types in Image::groups. The image is the first part's display
// window: data outside it is cut, and pixels of it a part's data window does
// not cover have no data in that part's groups (transparent black in the
// raster, zero in the samples; no channel is made up). Float samples show at
// exposure 0 in the raster; uint samples by their high byte. Subsampled
// channels are left out.
const Decoder& exrDecoder();
}  // namespace glimm
