#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The Radiance RGBE decoder (format name "hdr"), our own: "#?RADIANCE" and
// "#?RGBE" files of 32-bit_rle_rgbe pixels, flat, run-length encoded by
// scan line, or in the old run-length form, in any of the eight
// orientations. Each pixel becomes three 32-bit floats, (R, G, B) times
// 2^(E - 136), exactly; the raster shows them at exposure 0.
const Decoder& radianceDecoder();
}  // namespace glimm
