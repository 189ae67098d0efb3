#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The YUV4MPEG2 decoder (format name "y4m"): every frame, its planes as the
// file stores them and an 8-bit RGB raster converted from them.
const Decoder& y4mDecoder();
}  // namespace glimm
