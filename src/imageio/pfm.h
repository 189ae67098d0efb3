#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The Portable Float Map decoder (format name "pfm"), our own: "PF" (RGB) and
// "Pf" (grey) with 32-bit float samples in either byte order, rows stored
// from the bottom up. The samples are kept as stored; the raster shows them
// at exposure 0.
const Decoder& pfmDecoder();
}  // namespace glimm
