#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The GIF decoder (format name "gif").
const Decoder& gifDecoder();
}  // namespace glimm
