#pragma once
// Y'CbCr samples of any depth to R'G'B', for showing decoded planes: the
// matrix's equations computed in double, each result rounded half up and
// clamped (clampU8 at 8 bits). Each term is looked up in a table built once
// per conversion, which holds the same doubles the equations give. G adds
// its two chroma terms together before the luma term.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/image.h"
#include "base/isa.h"
#include "base/planes.h"

namespace glimm {

class YCbCrToRGB {
 public:
  // The luma weights of BT.709, of BT.2020 (non-constant luminance) or, for
  // every other matrix, of BT.601; samples of `bits` (1 to 16), in limited
  // range (black at 16 << (bits - 8), chroma 224 steps wide) or full range;
  // results on the scale 0..top (255 for an 8-bit raster, 1023 for 10-bit
  // samples).
  YCbCrToRGB(YCbCrMatrix matrix, uint8_t bits, bool fullRange, uint16_t top = 255);

  // What one chroma pair adds to R, G and B (G's two terms summed first),
  // and the luma term; samples above the depth's largest value count as
  // that value.
  struct Chroma {
    double r, g, b;
  };
  Chroma chroma(uint32_t cb, uint32_t cr) const {
    cb = cb > max_ ? max_ : cb;
    cr = cr > max_ ? max_ : cr;
    return {crR_[cr], cbG_[cb] + crG_[cr], cbB_[cb]};
  }
  double luma(uint32_t y) const { return y_[y > max_ ? max_ : y]; }

  // R = Y + Cr's term, G = Y + (Cb's + Cr's), B = Y + Cb's, each on the 0..255 scale.
  static void pixel(double y, const Chroma& c, uint8_t rgb[3]) {
    rgb[0] = clamp(y + c.r);
    rgb[1] = clamp(y + c.g);
    rgb[2] = clamp(y + c.b);
  }
  // out's raster (sized as the planes' luma) converted from p, alpha opaque:
  // each chroma sample gives the luma samples it covers their chroma terms.
  // A large picture is split in bands of rows over the cores; the bits are
  // those of pixel() whatever the kernels.
  void convert(const Planes& p, Image& out, Isa isa = bestIsa()) const;

  // Rounded half up after clamping to 0..255 (clampU8's rule), without branches.
  static uint8_t clamp(double v) {
    return static_cast<uint8_t>(std::min(std::max(v, 0.0), 255.0) + 0.5);  // NOLINT(bugprone-incorrect-roundings)
  }
  // The same on the scale 0..top.
  static uint16_t clamp(double v, double top) {
    return static_cast<uint16_t>(std::min(std::max(v, 0.0), top) + 0.5);  // NOLINT(bugprone-incorrect-roundings)
  }

 private:
  uint32_t max_;
  // Scaled to 0..top: the luma term, and each chroma sample's share of R, G and B.
  std::vector<double> y_, crR_, cbG_, crG_, cbB_;
};

}  // namespace glimm
