#pragma once
#include "imageio/decoder.h"

namespace glimm {
// The Netpbm decoder (format name "pnm"), our own: PBM, PGM and PPM, plain
// (P1-P3) and raw (P4-P6), and PAM (P7).
const Decoder& pnmDecoder();
}  // namespace glimm
