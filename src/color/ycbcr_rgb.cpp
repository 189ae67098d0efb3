#include "color/ycbcr_rgb.h"

namespace glimm {

YCbCrToRGB::YCbCrToRGB(YCbCrMatrix matrix, uint8_t bits, bool fullRange, uint16_t top)
    : max_((1u << bits) - 1), y_(max_ + 1), crR_(max_ + 1), cbG_(max_ + 1), crG_(max_ + 1), cbB_(max_ + 1) {
  const bool bt709 = matrix == YCbCrMatrix::BT709, bt2020 = matrix == YCbCrMatrix::BT2020NCL;
  const double kr = bt709    ? 0.2126
                    : bt2020 ? 0.2627
                             : 0.299,
               kb = bt709    ? 0.0722
                    : bt2020 ? 0.0593
                             : 0.114,
               kg = 1 - kr - kb;
  // Limited range scales the 8-bit levels by 2^(bits - 8): 16..235 luma,
  // 16..240 chroma about 128.
  const double scale = bits >= 8 ? static_cast<double>(1u << (bits - 8)) : 1.0 / static_cast<double>(1u << (8 - bits));
  const double yBlack = fullRange ? 0 : 16 * scale, yRange = fullRange ? max_ : 219 * scale;
  const double cMid = fullRange ? static_cast<double>(1u << (bits - 1)) : 128 * scale,
               cRange = fullRange ? max_ : 224 * scale;
  const double out = top;
  for (uint32_t v = 0; v <= max_; ++v) {
    const double y = (v - yBlack) / yRange, c = (v - cMid) / cRange;
    y_[v] = out * y;
    crR_[v] = out * (2 * (1 - kr) * c);
    cbG_[v] = out * (-2 * kb * (1 - kb) / kg * c);
    crG_[v] = out * (-2 * kr * (1 - kr) / kg * c);
    cbB_[v] = out * (2 * (1 - kb) * c);
  }
}

}  // namespace glimm
