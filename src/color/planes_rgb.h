#pragma once
// An image's Y'CbCr planes made R'G'B' under a matrix and range
// (ycbcr_rgb.h): its 8-bit raster, and its deeper samples where it keeps
// them. Each chroma sample covers the luma samples it belongs to. Y4M and
// headerless files show their planes so, and the view so converts any
// image's planes under another matrix or range.
#include "base/image.h"

namespace glimm {

// Writes R, G and B of every pixel of out's raster from out's planes, and
// opaque alpha.
void planesToRaster(YCbCrMatrix matrix, bool fullRange, Image& out);

// Writes the colour channels of out's stored 16-bit samples (grey, or R, G
// and B) from out's planes, on the scale of the samples' depth; alpha is
// left as it is.
void planesToSamples(YCbCrMatrix matrix, bool fullRange, Image& out);

}  // namespace glimm
