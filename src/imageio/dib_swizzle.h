#pragma once
// Whole-row byte-order conversions for uncompressed bitmap pixels, the hot
// loops of BMP (and binary PPM) decoding: B, G, R (and X or A) or R, G, B
// in, R, G, B, A out. Uses SSSE3
// byte shuffles when the processor has them. The source may overlap the
// output when it starts at the output's start (32-bit) or at dst + width
// (24-bit): conversion runs forwards and never overtakes its reads.
#include <cstdint>

namespace glimm {

void bgrToRgba(const uint8_t* src, uint8_t* dst, int64_t width);   // alpha 255
void rgbToRgba(const uint8_t* src, uint8_t* dst, int64_t width);   // alpha 255
void bgrxToRgba(const uint8_t* src, uint8_t* dst, int64_t width);  // fourth byte ignored, alpha 255
void bgraToRgba(const uint8_t* src, uint8_t* dst, int64_t width);

}  // namespace glimm
