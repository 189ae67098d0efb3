#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The QOI decoder (format name "qoi"), our own: the format is one page.
const Decoder& qoiDecoder();
}  // namespace glimm
