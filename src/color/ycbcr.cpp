#include "color/ycbcr.h"

namespace glimm {

// Each product is its own statement and the sum runs left to right, so the
// result does not depend on the compiler fusing or reordering anything (the
// build also forbids contraction).
namespace {

struct Coeffs {
  double yr, yg, yb, cbr, cbg, cbb, crr, crg, crb;
};

YCbCr convert(const Coeffs& k, uint8_t r, uint8_t g, uint8_t b) {
  const double rf = r, gf = g, bf = b;
  const double yR = k.yr * rf, yG = k.yg * gf, yB = k.yb * bf;
  const double yf = yR + yG + yB;
  const double cbR = k.cbr * rf, cbG = k.cbg * gf, cbB = k.cbb * bf;
  const double cbf = cbR + cbG + cbB + 128;
  const double crR = k.crr * rf, crG = k.crg * gf, crB = k.crb * bf;
  const double crf = crR + crG + crB + 128;
  return {clampU8(yf), clampU8(cbf), clampU8(crf)};
}

constexpr Coeffs bt601 = {0.299, 0.587, 0.114, -0.168736, -0.331264, 0.5, 0.5, -0.418688, -0.081312};
constexpr Coeffs bt709 = {0.2126, 0.7152, 0.0722, -0.114572, -0.385428, 0.5, 0.5, -0.454153, -0.045847};

}  // namespace

uint8_t clampU8(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  // The readout's rounding is "add a half, truncate", exactly; lround would
  // differ where v + 0.5 itself rounds up (v just under one half).
  return static_cast<uint8_t>(v + 0.5);  // NOLINT(bugprone-incorrect-roundings)
}

YCbCr RGBToYCbCr601(uint8_t r, uint8_t g, uint8_t b) { return convert(bt601, r, g, b); }
YCbCr RGBToYCbCr709(uint8_t r, uint8_t g, uint8_t b) { return convert(bt709, r, g, b); }

}  // namespace glimm
