#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The ICO decoder (format name "ico").
const Decoder& icoDecoder();
}  // namespace glimm
