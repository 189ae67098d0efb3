#pragma once
// What a file holds beyond the 8-bit RGBA raster: its own samples at the depth
// it stores them, and what they are. The description is always filled in by
// the decoder; the sample buffer exists only when the samples hold more than
// the raster does (more than 8 bits, or floats), so an 8-bit file costs
// nothing more than its raster.
#include <cstddef>
#include <cstdint>

#include "base/pixel_buffer.h"

namespace glimm {

enum class SampleType : uint8_t {
  U8,   // 8-bit integers: the raster holds them, no buffer
  U16,  // integers of 9 to 16 significant bits in uint16_t, as stored (a 10-bit sample is 0..1023)
  U32,  // 32-bit unsigned integers
  F16,  // IEEE 754 half floats, kept as their bit patterns
  F32,  // IEEE 754 single floats
};

struct SampleFormat {
  uint8_t channels = 4;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  uint8_t bits = 8;      // significant bits: the file's integer depth (1 to 16, or 32), 16 or 32 for floats
  SampleType type = SampleType::U8;
  // Signed integers (two's complement in the file) are held offset by
  // 2^(bits-1), the sign bit flipped: the least value is 0, zero the middle
  // one. Their order and differences are those of unsigned samples, so the
  // raster takes them by the unsigned rule (mid-grey for zero) and comparisons
  // need no case of their own; only text showing a value takes the offset off.
  bool isSigned = false;

  bool isFloat() const { return type == SampleType::F16 || type == SampleType::F32; }
  bool hasAlpha() const { return channels == 2 || channels == 4; }
  size_t bytesPerSample() const;
};

struct Samples {
  SampleFormat format;
  // width * height * channels samples of format.type, interleaved, rows from
  // top to bottom; empty for U8.
  PixelBuffer data;

  bool stored() const { return data.data() != nullptr; }
};

// A half float's value (infinities and NaN included).
float halfToFloat(uint16_t h);

}  // namespace glimm
