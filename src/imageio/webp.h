#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The WebP decoder (format name "webp"): libwebp, and libwebpdemux for the
// first frame of an animation.
const Decoder& webpDecoder();
}  // namespace glimm
