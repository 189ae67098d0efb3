#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The JPEG decoder (format name "jpeg").
const Decoder& jpegDecoder();
}  // namespace glimm
