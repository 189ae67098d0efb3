// How two images are set side by side: the common area, the wider format, and
// each layout's samples read into that format's units.
#include <gtest/gtest.h>

#include <array>

#include "viewer/compare.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::deepImage;
using test::solidImage;
using test::withFormat;

// Pixel (1, 0) of img in the plan's units.
std::array<double, 4> pixelOne(const Image& img, const ComparePlan& p) {
  // Two pixels of four values each, read from row 0 starting at x 0; pixel (1, 0) is entries 4 to
  // 7.
  std::array<double, 8> row{};
  compareRow(img, p, 0, 0, 2, row.data());
  return {row[4], row[5], row[6], row[7]};
}

TEST(Compare, WiderFormatAndEachLayoutInItsUnits) {
  const Image rgb8 = withFormat(solidImage(2, 1, {10, 20, 30, 255}), {3, 8, SampleType::U8});
  const Image grey8 = withFormat(solidImage(2, 1, {40, 40, 40, 255}), {1, 8, SampleType::U8});
  const Image greyA8 = withFormat(solidImage(2, 1, {40, 40, 40, 7}), {2, 8, SampleType::U8});
  const Image bits1 = withFormat(solidImage(2, 1, {255, 255, 255, 255}), {1, 1, SampleType::U8});
  const Image rgba16 = deepImage<uint16_t>({4, 16, SampleType::U16}, {1, 2, 65535, 300});
  const Image grey10 = deepImage<uint16_t>({1, 10, SampleType::U16}, {1023});
  const Image rgbF = deepImage<float>({3, 32, SampleType::F32}, {0.5f, -1, 2});
  struct Case {
    const char* name;
    const Image& a;
    const Image& b;
    SampleFormat wider;
    double peak;
    std::array<double, 4> a1, b1;  // pixel (1, 0) of each
  };
  // Each case traces into the wider format's units: 8-bit 10, 20, 30, 255 times 257 give 2570,
  // 5140, 7710, 65535; a 10-bit 1023 is its format's peak and so becomes 65535; grey fills all
  // three colour channels, and a missing alpha reads as the peak.
  const Case cases[] = {
      {"same 8-bit", rgb8, rgb8, {3, 8, SampleType::U8}, 255, {10, 20, 30, 255}, {10, 20, 30, 255}},
      {"grey widens to RGB", rgb8, grey8, {3, 8, SampleType::U8}, 255, {10, 20, 30, 255}, {40, 40, 40, 255}},
      {"alpha from either", greyA8, rgb8, {4, 8, SampleType::U8}, 255, {40, 40, 40, 7}, {10, 20, 30, 255}},
      {"8 to 16 bits is x257",
       rgb8,
       rgba16,
       {4, 16, SampleType::U16},
       65535,
       {2570, 5140, 7710, 65535},
       {1, 2, 65535, 300}},
      {"10 to 16 bits",
       grey10,
       rgba16,
       {4, 16, SampleType::U16},
       65535,
       {65535, 65535, 65535, 65535},
       {1, 2, 65535, 300}},
      {"1-bit keeps its own values", bits1, bits1, {1, 1, SampleType::U8}, 1, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {"integers into floats' [0, 1]", grey10, rgbF, {3, 32, SampleType::F32}, 1, {1, 1, 1, 1}, {0.5, -1, 2, 1}},
  };
  // Each case checks that a and b both come out in the same units, whichever of them set the wider
  // format.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ComparePlan p = planComparison(c.a, c.b);
    EXPECT_EQ(p.format.channels, c.wider.channels);
    EXPECT_EQ(p.format.bits, c.wider.bits);
    EXPECT_EQ(p.format.type, c.wider.type);
    // The peak is the wider format's largest value: 255 for 8 bits, 65535 for 16, 1 for floats and
    // for 1-bit samples.
    EXPECT_EQ(p.peak, c.peak);
    // The floats case shows integers scaled into [0, 1] (1023 / 1023 = 1), while float samples
    // such as -1 and 2 keep their values.
    EXPECT_EQ(pixelOne(c.a, p), c.a1);
    EXPECT_EQ(pixelOne(c.b, p), c.b1);
  }
}

TEST(Compare, CommonTopLeftAreaAndWhatDiffers) {
  const Image a = solidImage(5, 3, {1, 2, 3, 255});
  const Image b = solidImage(4, 7, {1, 2, 3, 255});
  const ComparePlan p = planComparison(a, b);
  // The common area is the top-left overlap: a 5x3 against a 4x7 keeps the smaller width, 4, and
  // the smaller height, 3.
  EXPECT_EQ(p.width, 4);
  EXPECT_EQ(p.height, 3);
  EXPECT_TRUE(p.sizesDiffer);
  EXPECT_FALSE(p.formatsDiffer);
  EXPECT_FALSE(planComparison(a, a).sizesDiffer);
  // The 16-bit RGBA format differs from the 8-bit one in bits and type, so the formats count as
  // different.
  EXPECT_TRUE(planComparison(a, deepImage<uint16_t>({4, 16, SampleType::U16}, {})).formatsDiffer);
}

}  // namespace
}  // namespace glimm
