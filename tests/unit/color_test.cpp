/*
 * Checks 8-bit RGB to YCbCr conversion under BT.601 and BT.709 against fixed triples, and the
 * rounding and clamping of clampU8.
 */
#include <gtest/gtest.h>

#include "color/ycbcr.h"

namespace glimm {

TEST(YCbCr, KnownColoursUnderBothStandards) {
  struct Case {
    uint8_t r, g, b;
    YCbCr bt601, bt709;
  };
  // Greys give Y equal to their level and both chroma values at 128 under either standard, so only
  // the coloured rows tell the two matrices apart.
  const Case cases[] = {
      {0, 0, 0, {0, 128, 128}, {0, 128, 128}},
      {255, 255, 255, {255, 128, 128}, {255, 128, 128}},
      {128, 128, 128, {128, 128, 128}, {128, 128, 128}},
      // Cr computes to 255.5 and clamps to 255, not 256.
      {255, 0, 0, {76, 85, 255}, {54, 99, 255}},
      {0, 255, 0, {150, 44, 21}, {182, 30, 12}},
      {0, 0, 255, {29, 255, 107}, {18, 255, 116}},
      {255, 128, 0, {151, 43, 202}, {146, 49, 197}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    const YCbCr a = RGBToYCbCr601(c.r, c.g, c.b);
    const YCbCr b = RGBToYCbCr709(c.r, c.g, c.b);
    EXPECT_EQ(a, c.bt601) << int(a.y) << " " << int(a.cb) << " " << int(a.cr);
    EXPECT_EQ(b, c.bt709) << int(b.y) << " " << int(b.cb) << " " << int(b.cr);
  }
}

TEST(YCbCr, ClampU8RoundsHalvesUpAndClamps) {
  // Halves round up (0.5 to 1, 127.5 to 128); 255.5 would round to 256 and is held at 255, and
  // ±1e300 still lands on 0 or 255.
  const std::pair<double, int> cases[] = {{-0.2, 0},    {-1e300, 0},  {0.49, 0},    {0.5, 1},     {127.5, 128},
                                          {254.5, 255}, {255.0, 255}, {255.4, 255}, {255.5, 255}, {1e300, 255}};
  for (auto [v, want] : cases) EXPECT_EQ(clampU8(v), want) << v;
}

}  // namespace glimm
