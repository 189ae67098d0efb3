#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The JPEG XL decoder (format name "jxl"): libjxl, bare codestream or container.
const Decoder& jxlDecoder();
}  // namespace glimm
