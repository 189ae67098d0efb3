#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The BMP decoder (format name "bmp").
const Decoder& bmpDecoder();
}  // namespace glimm
