#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The AVIF decoder (format name "avif"): libavif, AV1 through dav1d.
const Decoder& avifDecoder();
}  // namespace glimm
