#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The TIFF decoder (format name "tiff").
const Decoder& tiffDecoder();
}  // namespace glimm
