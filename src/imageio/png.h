#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The PNG decoder (format name "png").
const Decoder& pngDecoder();
}  // namespace glimm
