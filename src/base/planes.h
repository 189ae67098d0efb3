#pragma once
// The Y'CbCr planes a codec decoded, before any upsampling or conversion to
// RGB: each plane at its own resolution and depth, with what the file says
// about how to read them. Only files coded as Y'CbCr carry them (JPEG, lossy
// WebP, AVIF, HEIF, Y4M); every other image has none and pays nothing.
#include <cstddef>
#include <cstdint>

#include "base/pixel_buffer.h"

namespace glimm {

// Matrix coefficients, numbered as ITU-T H.273 numbers them (the numbers
// AVIF, HEIF and JPEG XL signal), so a file's value is kept as it is.
enum class YCbCrMatrix : uint8_t {
  Identity = 0,  // GBR
  BT709 = 1,
  Unspecified = 2,
  FCC = 4,
  BT470BG = 5,  // BT.601 (625 lines)
  BT601 = 6,    // SMPTE 170M (525 lines): the same matrix as 5
  SMPTE240 = 7,
  YCgCo = 8,
  BT2020NCL = 9,
  BT2020CL = 10,
  SMPTE2085 = 11,
  ChromaNCL = 12,
  ChromaCL = 13,
  ICtCp = 14,
};

// Where a chroma sample sits relative to the luma samples it covers
// (H.273 chroma_sample_loc_type where signalled).
enum class ChromaSiting : uint8_t {
  Unknown,
  Left,     // type 0: co-sited horizontally, between rows (MPEG-2, H.264 default)
  Center,   // type 1: centred between luma samples (JPEG)
  TopLeft,  // type 2: co-sited both ways (BT.2020, 4:2:2 video)
  Top,      // type 3
  BottomLeft,
  Bottom,
};

struct Plane {
  int64_t width = 0;
  int64_t height = 0;
  // width * height samples, rows from top to bottom: uint8_t when the
  // planes' depth is 8 bits or less, otherwise uint16_t holding the value as
  // decoded (a 10-bit sample is 0..1023).
  PixelBuffer data;
};

struct Planes {
  uint8_t bits = 0;  // 0: the image has no planes
  // Chroma subsampling as shifts of the luma size: 4:4:4 is 0,0; 4:2:2 is
  // 1,0; 4:2:0 is 1,1. A chroma plane is ceil(luma size / 2^shift).
  uint8_t chromaShiftX = 0;
  uint8_t chromaShiftY = 0;
  bool monochrome = false;  // 4:0:0: Y alone, cb and cr empty
  bool fullRange = true;    // false: limited ("video") range
  YCbCrMatrix matrix = YCbCrMatrix::Unspecified;
  ChromaSiting siting = ChromaSiting::Unknown;
  Plane y, cb, cr;

  bool present() const { return bits != 0; }
  size_t bytesPerSample() const { return bits > 8 ? 2 : 1; }
};

}  // namespace glimm
