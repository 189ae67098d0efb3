#pragma once
// Full-range 8-bit RGB to YCbCr conversions for the pixel readout, with the
// luma weights of BT.601 (as in JFIF) and BT.709. Pure functions.
#include <cstdint>

namespace glimm {

struct YCbCr {
  uint8_t y, cb, cr;
  bool operator==(const YCbCr&) const = default;
};

YCbCr RGBToYCbCr601(uint8_t r, uint8_t g, uint8_t b);
YCbCr RGBToYCbCr709(uint8_t r, uint8_t g, uint8_t b);

// Rounds to the nearest whole number, halves up; below 0 gives 0, above 255 gives 255.
uint8_t clampU8(double v);

}  // namespace glimm
