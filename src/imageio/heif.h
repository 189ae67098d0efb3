#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The HEIF / HEIC decoder (format name "heif"): libheif, HEVC through libde265.
const Decoder& heifDecoder();
}  // namespace glimm
