/*
 * Byte sizes of the stored sample types, and half-float bit patterns turned into floats.
 */
#include "base/samples.h"

#include <bit>
#include <cmath>

namespace glimm {

size_t SampleFormat::bytesPerSample() const {
  switch (type) {
    case SampleType::U8: return 1;
    case SampleType::U16:
    case SampleType::F16: return 2;
    case SampleType::U32:
    case SampleType::F32: return 4;
  }
  return 1;
}

float halfToFloat(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
  const uint32_t exp = (h >> 10) & 0x1f;
  const uint32_t mant = h & 0x3ff;
  if (exp == 0) {  // zero or subnormal: mant * 2^-24, exact in a float
    float v = std::ldexp(static_cast<float>(mant), -24);
    return sign ? -v : v;
  }
  if (exp == 31) return std::bit_cast<float>(sign | 0x7f800000u | (mant << 13));
  // The half bias 15 becomes the float bias 127 by adding 112, and the 10 mantissa bits move up
  // 13: 0x3C00 has exp 15, giving 127 << 23, which is 1.0.
  return std::bit_cast<float>(sign | ((exp + 112) << 23) | (mant << 13));
}

}  // namespace glimm
