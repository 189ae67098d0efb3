#include "color/ycbcr_rgb.h"

namespace glimm {

YCbCrToRGB::YCbCrToRGB(bool bt709, uint8_t bits, bool fullRange)
    : max_((1u << bits) - 1), y_(max_ + 1), crR_(max_ + 1), cbG_(max_ + 1), crG_(max_ + 1), cbB_(max_ + 1) {
  const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
  // Limited range scales the 8-bit levels by 2^(bits - 8): 16..235 luma,
  // 16..240 chroma about 128.
  const double scale = bits >= 8 ? static_cast<double>(1u << (bits - 8)) : 1.0 / static_cast<double>(1u << (8 - bits));
  const double yBlack = fullRange ? 0 : 16 * scale, yRange = fullRange ? max_ : 219 * scale;
  const double cMid = fullRange ? static_cast<double>(1u << (bits - 1)) : 128 * scale,
               cRange = fullRange ? max_ : 224 * scale;
  for (uint32_t v = 0; v <= max_; ++v) {
    const double y = (v - yBlack) / yRange, c = (v - cMid) / cRange;
    y_[v] = 255 * y;
    crR_[v] = 255 * (2 * (1 - kr) * c);
    cbG_[v] = 255 * (-2 * kb * (1 - kb) / kg * c);
    crG_[v] = 255 * (-2 * kr * (1 - kr) / kg * c);
    cbB_[v] = 255 * (2 * (1 - kb) * c);
  }
}

}  // namespace glimm
