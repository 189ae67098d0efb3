// Converting whole planes gives every pixel exactly the per-pixel rule,
// whatever the kernels, the layout, the depth and the split into bands.
#include <gtest/gtest.h>

#include <cstring>

#include "color/ycbcr_rgb.h"

namespace glimm {
namespace {

struct Layout {
  uint8_t bits, shiftX, shiftY;
  bool mono;
  int64_t width, height;
};

// Planes whose samples run through every value of the depth (and past the
// largest, which counts as the largest), in an order that pairs each luma
// value with many chroma pairs.
Image planesOf(const Layout& l) {
  Image img;
  EXPECT_FALSE(allocateImage(img, l.width, l.height));
  EXPECT_FALSE(allocatePlanes(img, l.bits, l.shiftX, l.shiftY, l.mono));
  const uint32_t range = l.bits > 8 ? 1u << 16 : 1u << l.bits;
  uint64_t state = 12345;
  auto fill = [&](Plane& p, uint32_t stride) {
    for (int64_t i = 0; i < p.width * p.height; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // Mostly values within the depth, some above it.
      const uint32_t within = 1u << l.bits;
      const auto v =
          static_cast<uint32_t>((state >> 40) % 16 == 0 ? (state >> 20) % range
                                                        : (static_cast<uint64_t>(i) * stride + (state >> 50)) % within);
      if (l.bits > 8) {
        const auto s = static_cast<uint16_t>(v);
        std::memcpy(p.data.data() + i * 2, &s, 2);
      } else {
        p.data.data()[i] = static_cast<uint8_t>(v);
      }
    }
  };
  fill(img.planes.y, 1);
  if (!l.mono) {
    fill(img.planes.cb, 7);
    fill(img.planes.cr, 31);
  }
  return img;
}

uint32_t sampleAt(const Plane& p, uint8_t bits, int64_t x, int64_t y) {
  const int64_t i = y * p.width + x;
  if (bits <= 8) return p.data.data()[i];
  uint16_t s;
  std::memcpy(&s, p.data.data() + i * 2, 2);
  return s;
}

TEST(YCbCrToRGB, PlanesConvertByThePixelRuleWhateverTheKernels) {
  const Layout layouts[] = {
      {8, 1, 1, false, 1920, 1080},  // split in bands
      {8, 1, 1, false, 7, 5},        // odd sizes: chroma beyond the last luma, vector tails
      {8, 0, 0, false, 256, 300},   {8, 1, 0, false, 33, 9},  {8, 0, 0, true, 13, 3},   {10, 1, 1, false, 642, 481},
      {10, 0, 0, false, 1031, 2},   {12, 1, 0, false, 19, 4}, {16, 1, 1, false, 65, 3}, {16, 0, 0, true, 9, 9},
  };
  std::vector<Isa> isas = {Isa::portable};
  if (bestIsa() != Isa::portable) isas.push_back(bestIsa());
  for (const Layout& l : layouts) {
    for (const YCbCrMatrix m : {YCbCrMatrix::BT601, YCbCrMatrix::BT709, YCbCrMatrix::BT2020NCL}) {
      for (const bool full : {false, true}) {
        SCOPED_TRACE(::testing::Message() << int(l.bits) << "-bit shifts " << int(l.shiftX) << "," << int(l.shiftY)
                                          << (l.mono ? " mono " : " ") << l.width << "x" << l.height << " matrix "
                                          << int(m) << (full ? " full" : " limited"));
        Image img = planesOf(l);
        const YCbCrToRGB conv(m, l.bits, full);
        // The rule, pixel by pixel.
        std::vector<uint8_t> want(static_cast<size_t>(l.width * l.height * 4));
        const Planes& p = img.planes;
        for (int64_t y = 0; y < l.height; ++y) {
          for (int64_t x = 0; x < l.width; ++x) {
            uint8_t* o = want.data() + (y * l.width + x) * 4;
            const double luma = conv.luma(sampleAt(p.y, l.bits, x, y));
            if (l.mono) {
              o[0] = o[1] = o[2] = YCbCrToRGB::clamp(luma);
            } else {
              const int64_t cx = x >> l.shiftX, cy = y >> l.shiftY;
              YCbCrToRGB::pixel(luma, conv.chroma(sampleAt(p.cb, l.bits, cx, cy), sampleAt(p.cr, l.bits, cx, cy)), o);
            }
            o[3] = 255;
          }
        }
        for (Isa isa : isas) {
          std::memset(img.pixels.data(), 0, img.pixels.size());
          conv.convert(img.planes, img, isa);
          EXPECT_EQ(0, std::memcmp(img.pixels.data(), want.data(), want.size())) << "isa " << int(isa);
        }
      }
    }
  }
}

}  // namespace
}  // namespace glimm
