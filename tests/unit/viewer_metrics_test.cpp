// Whole-image figures against those of the tools users check them with, the
// edge cases of the comparison, the inspector's line, and the search for the
// next differing pixel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "viewer/metrics.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::withPlanes;

using Value = std::function<double(int64_t x, int64_t y, int c)>;

// A w x h image of format f whose channel c of pixel (x, y) is v(x, y, c):
// 8-bit formats in the raster (grey repeated as R, G and B, a missing alpha
// left at `rasterAlpha`), deeper ones in the samples.
Image makeImage(int64_t w, int64_t h, SampleFormat f, const Value& v, uint8_t rasterAlpha = 255) {
  Image img;
  // Both allocations report a problem as a true value, so EXPECT_FALSE records a failed allocation
  // without stopping the test; the raster is allocated even when the samples will hold the values.
  EXPECT_FALSE(allocateImage(img, w, h, true));
  EXPECT_FALSE(allocateSamples(img, f));
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      // When allocateSamples keeps samples for f, values go only there, channel-interleaved at 4
      // bytes per F32 and 2 per U16, and `continue` leaves the raster as allocated.
      if (img.samples.stored()) {
        // Index of the pixel's first channel; for a 20-wide kRgb16 image at (1, 0), i is 3 and
        // channel 2 lands at byte (3 + 2) * 2 = 10.
        const size_t i = static_cast<size_t>((y * w + x) * f.channels);
        for (int c = 0; c < f.channels; ++c) {
          if (f.type == SampleType::F32) {
            const float s = static_cast<float>(v(x, y, c));
            std::memcpy(img.samples.data.data() + (i + c) * 4, &s, 4);
          } else {
            // The double is truncated to uint16_t, so callers keep values within 0..65535, as
            // grey16b does with its clamp.
            const auto s = static_cast<uint16_t>(v(x, y, c));
            std::memcpy(img.samples.data.data() + (i + c) * 2, &s, 2);
          }
        }
        continue;
      }
      uint8_t* p = img.row(y) + x * 4;
      // Grey formats read channel 0 for R, G and B, and their alpha sits at channel 1, not 3.
      const bool colour = f.channels >= 3;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(v(x, y, colour ? c : 0));
      // A format without alpha gets `rasterAlpha`, which is how rgbClearByte gets an alpha byte of
      // 0 in the raster.
      p[3] = f.hasAlpha() ? static_cast<uint8_t>(v(x, y, colour ? 3 : 1)) : rasterAlpha;
    }
  return img;
}

// Three channels in each: kRgb8 is written to the raster, kRgb16 to the samples.
constexpr SampleFormat kRgb8{3, 8, SampleType::U8}, kRgb16{3, 16, SampleType::U16};

// The 20x140 RGB pair the golden figures below were computed on: one pixel
// in four off by up to 3, and two pixels off by 40 (at 17,30 and 2,100, in
// different bands of rows).
double pairA(int64_t x, int64_t y, int c) {
  // The `% 256` keeps every value in 0..255; for example, (1, 2, 0) gives (11 + 14 + 0 + 2 * 5) %
  // 256 = 35.
  return static_cast<double>((x * 11 + y * 7 + c * 50 + (x * y % 13) * 5) % 256);
}
double pairB(int64_t x, int64_t y, int c) {
  const double a = pairA(x, y, c);
  // The two large changes add 40 unless that would pass 255 (a < 200 keeps a + 40 at most 239),
  // otherwise subtract it. Row 30 comes before row 100 in scan order, so 17,30 is reported as the
  // position of the 40.
  if ((x == 17 && y == 30 && c == 1) || (x == 2 && y == 100 && c == 2)) return a < 200 ? a + 40 : a - 40;
  // d is nonzero only where (x + y) % 4 == 0 and lies in -3..3. The clamp can cancel it: at (0, 0,
  // 0), a is 0 and d is -3, so b stays 0.
  const int64_t d = (x + y) % 4 == 0 ? (x * 3 + y * 5 + c) % 7 - 3 : 0;
  return std::clamp(a + static_cast<double>(d), 0.0, 255.0);
}

// Scales a pair function; with k = 257, 255 maps exactly to 65535, so the 8-bit pair fills the
// 16-bit range.
Value times(double k, double (*f)(int64_t, int64_t, int)) {
  return [k, f](int64_t x, int64_t y, int c) { return k * f(x, y, c); };
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Infinite expectations, +inf for equal images and -inf for NaN against a number, are compared
// exactly rather than within a tolerance.
void expectPsnr(double got, double want, double tolerance) {
  if (std::isinf(want)) {
    EXPECT_EQ(got, want);
  } else {
    EXPECT_NEAR(got, want, tolerance);
  }
}

TEST(Metrics, FiguresMatchFfmpegAndScikitImage) {
  // PSNR from ffmpeg's psnr filter (rgb24, gray16le raw input), SSIM from
  // scikit-image 0.19's structural_similarity(luma_a, luma_b, data_range=peak)
  // on float64 luma; max, position and count from numpy.
  const Image a8 = makeImage(20, 140, kRgb8, pairA), b8 = makeImage(20, 140, kRgb8, pairB);
  const Value grey16a = [](int64_t x, int64_t y, int) { return static_cast<double>((x * 5000 + y * 3000) % 65536); };
  // The added term runs from -100 to 399. The max diff 380 is at (8, 5), where 8 * 5 * 37 % 500 =
  // 480. Only (0, 0) is left equal, because 0 - 100 clamps back to 0, which gives 71 of 72
  // differing.
  const Value grey16b = [&](int64_t x, int64_t y, int c) {
    return std::clamp(grey16a(x, y, c) + static_cast<double>(x * y * 37 % 500) - 100, 0.0, 65535.0);
  };
  const SampleFormat grey16{1, 16, SampleType::U16};
  const Image ga = makeImage(9, 8, grey16, grey16a), gb = makeImage(9, 8, grey16, grey16b);
  struct Case {
    const char* name;
    // Case holds references to the images built above, so the array must not outlive them.
    const Image& a;
    const Image& b;
    bool bt709;
    std::vector<double> channels;
    double psnr, maxDiff;
    int64_t maxX, maxY, differing;
    double ssim;
  };
  const Case cases[] = {
      {"RGB, BT.601", a8, b8, false, {48.207478, 46.186651, 46.196576}, 46.765485, 40, 17, 30, 702, 0.9996855695},
      {"RGB, BT.709", a8, b8, true, {48.207478, 46.186651, 46.196576}, 46.765485, 40, 17, 30, 702, 0.9996620236},
      {"grey 16-bit", ga, gb, false, {52.048478}, 52.048478, 380, 8, 5, 71, 0.9999219210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Metrics m = compareImages(c.a, c.b, c.bt709);
    ASSERT_EQ(m.channels.size(), c.channels.size());
    for (size_t i = 0; i < c.channels.size(); ++i) EXPECT_NEAR(m.channels[i].psnr, c.channels[i], 1e-5);
    EXPECT_NEAR(m.psnr, c.psnr, 1e-5);
    EXPECT_EQ(m.maxDiff, c.maxDiff);
    EXPECT_EQ(m.maxX, c.maxX);
    EXPECT_EQ(m.maxY, c.maxY);
    EXPECT_EQ(m.differing, c.differing);
    ASSERT_TRUE(m.ssim);
    EXPECT_NEAR(*m.ssim, c.ssim, 1e-9);
    // makeImage gives no planes, so no per-plane figures are expected.
    EXPECT_TRUE(m.planes.empty());
  }
}

TEST(Metrics, RasterAndSamplePathsAgree) {
  // The same pair as 8-bit rasters and as 16-bit samples (x257): PSNR and
  // SSIM do not depend on the scale, the max diff scales with it.
  const Image a8 = makeImage(20, 140, kRgb8, pairA), b8 = makeImage(20, 140, kRgb8, pairB);
  // Every difference and the peak both scale by 257, so PSNR and SSIM should match to rounding,
  // while maxDiff scales.
  const Image a16 = makeImage(20, 140, kRgb16, times(257, pairA)), b16 = makeImage(20, 140, kRgb16, times(257, pairB));
  const Metrics m8 = compareImages(a8, b8, false), m16 = compareImages(a16, b16, false);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(m8.channels[i].psnr, m16.channels[i].psnr, 1e-9);
  EXPECT_NEAR(m8.psnr, m16.psnr, 1e-9);
  EXPECT_NEAR(*m8.ssim, *m16.ssim, 1e-12);
  EXPECT_EQ(m8.maxDiff * 257, m16.maxDiff);
  EXPECT_EQ(std::make_pair(m8.maxX, m8.maxY), std::make_pair(m16.maxX, m16.maxY));
  EXPECT_EQ(m8.differing, m16.differing);
}

TEST(Metrics, PlanesWhenBothHaveAlikeOnes) {
  const auto ya = [](int64_t x, int64_t y) { return static_cast<int>((x * 13 + y * 17) % 256); };
  const auto yb = [&](int64_t x, int64_t y) { return std::clamp(ya(x, y) + static_cast<int>(x * y % 5) - 2, 0, 255); };
  const auto ca = [](int64_t x, int64_t y) { return static_cast<int>((x * 29 + y * 3 + 60) % 256); };
  const auto cb = [&](int64_t x, int64_t y) {
    return std::clamp(ca(x, y) + static_cast<int>((x + y) % 3) - 1, 0, 255);
  };
  const auto ra = [](int64_t x, int64_t y) { return static_cast<int>((x * 7 + y * 31 + 9) % 256); };
  // The Cr planes differ only at (3, 2), by 6.
  const auto rb = [&](int64_t x, int64_t y) { return ra(x, y) + (x == 3 && y == 2 ? 6 : 0); };
  const Image a = withPlanes(16, 10, 8, 1, ya, ca, ra);
  const Image b = withPlanes(16, 10, 8, 1, yb, cb, rb);
  {
    // ffmpeg's psnr on the pair as raw yuv420p; SSIM by scikit-image on Y.
    const Metrics m = compareImages(a, b, false);
    ASSERT_EQ(m.planes.size(), 3u);
    const char* names[3] = {"Y", "Cb", "Cr"};
    const double psnr[3] = {44.195052, 50.001670, 48.588379};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m.planes[static_cast<size_t>(i)].name, names[i]);
      EXPECT_NEAR(m.planes[static_cast<size_t>(i)].psnr, psnr[i], 1e-5);
    }
    EXPECT_NEAR(m.planesPsnr, 45.324261, 1e-5);
    EXPECT_NEAR(*m.ssim, 0.9995848899, 1e-9);
    // Planes can differ while the rasters do not; the text then says "equal" yet still gives the
    // Y'CbCr figures.
    EXPECT_EQ(m.differing, 0);  // the rasters are alike
    EXPECT_EQ(metricsText(m), "equal, Y'CbCr PSNR Y 44.20 Cb 50.00 Cr 48.59 all 45.32 dB");
  }
  {
    Image c = withPlanes(16, 10, 8, 1, yb, cb, rb);
    // A single raster pixel now differs while the planes match b's. 1 of 16 x 10 = 160 pixels is
    // 0.625%, printed as 0.62.
    test::setPixel(c, 5, 4, {131, 131, 131, 255});
    EXPECT_EQ(metricsText(compareImages(a, c, false)),
              "PSNR R 60.63 G 60.63 B 60.63 all 60.63, Y'CbCr Y 44.20 Cb 50.00 Cr 48.59 all 45.32 dB, max diff 3 at "
              "5,4, 1 pixel differs (0.62%), SSIM 0.99958");
  }
  // Planes that are not alike are left out, and SSIM is the rasters' (equal).
  const Image deeper = withPlanes(16, 10, 10, 1, ya, ca, ra);
  const Image fuller = withPlanes(16, 10, 8, 0, ya, ca, ra);
  const Image none = makeImage(16, 10, kRgb8, [](int64_t, int64_t, int) { return 128.0; });
  const Image larger = withPlanes(16, 12, 8, 1, ya, ca, ra);
  // With no alike planes to compare, m.planes stays empty; the test then dereferences ssim without
  // checking has_value.
  for (const Image* other : {&deeper, &fuller, &none, &larger}) {
    const Metrics m = compareImages(a, *other, false);
    EXPECT_TRUE(m.planes.empty());
    EXPECT_EQ(*m.ssim, 1);
  }
}

TEST(Metrics, EdgeCasesAndTheirLine) {
  const Value grey = [](int64_t x, int64_t y, int) { return static_cast<double>((x * 37 + y * 11) % 256); };
  // One pixel, all three channels, lighter by 3, so the MSE is 9 / 64 over the 8x8 area; that
  // gives the 56.65 dB in the "one pixel" line.
  const Value lighter = [&](int64_t x, int64_t y, int c) { return grey(x, y, c) + (x == 3 && y == 2 ? 3 : 0); };
  const Value nanAt = [&](int64_t x, int64_t y, int c) {
    // The float cases use 6x6 images with a NaN at (1, 1) and values scaled into 0..1, so the peak
    // is 1.
    return x == 1 && y == 1 ? std::numeric_limits<double>::quiet_NaN() : grey(x, y, c) / 256;
  };
  // A 0.125 step at (2, 0) in one of 36 pixels gives 10 log10(36 / 0.125²), about 33.62 dB.
  const Value eighth = [&](int64_t x, int64_t y, int c) { return nanAt(x, y, c) + (x == 2 && y == 0 ? 0.125 : 0); };
  const SampleFormat greyF{1, 32, SampleType::F32};
  const Image a = makeImage(8, 8, kRgb8, grey);
  const Image b = makeImage(8, 8, kRgb8, lighter);
  const Image wider = makeImage(9, 8, kRgb8, grey);
  const Image deep = makeImage(
      8, 8, kRgb16, times(257, [](int64_t x, int64_t y, int) { return static_cast<double>((x * 37 + y * 11) % 256); }));
  const Image greyA = makeImage(8, 8, {1, 8, SampleType::U8}, grey);
  const Image rgbaOpaque = makeImage(8, 8, {4, 8, SampleType::U8},
                                     [&](int64_t x, int64_t y, int c) { return c == 3 ? 255 : grey(x, y, c); });
  const Image rgbClearByte = makeImage(8, 8, kRgb8, grey, 0);  // a missing alpha is opaque whatever the raster holds
  // Six columns is under the 7x7 SSIM window, so ssim is expected empty, and the MSE is 9 / 48.
  const Image small = makeImage(6, 8, kRgb8, grey), smallB = makeImage(6, 8, kRgb8, lighter);
  const Image f = makeImage(6, 6, greyF, nanAt), g = makeImage(6, 6, greyF, eighth);
  const Image number = makeImage(6, 6, greyF, [&](int64_t x, int64_t y, int c) { return grey(x, y, c) / 256; });
  struct Case {
    const char* name;
    const Image& a;
    const Image& b;
    bool equal;
    double psnr;
    std::optional<double> ssim;
    std::string line;
  };
  const Case cases[] = {
      {"same", a, a, true, kInf, 1, "equal"},
      {"sizes differ, common area alike", a, wider, false, kInf, 1, "common 8x8 area, equal"},
      {"8 and 16 bits alike", a, deep, true, kInf, 1, "as RGB 16-bit, equal"},
      {"grey beside its RGB", greyA, a, true, kInf, 1, "as RGB 8-bit, equal"},
      {"missing alpha is opaque", rgbaOpaque, rgbClearByte, true, kInf, 1, "as RGBA 8-bit, equal"},
      {"missing alpha is opaque, either side", rgbClearByte, rgbaOpaque, true, kInf, 1, "as RGBA 8-bit, equal"},
      {"NaN where both have it", f, f, true, kInf, std::nullopt, "equal"},
      // SSIM from scikit-image as above.
      {"one pixel", a, b, false, 10 * std::log10(255.0 * 255 / (9.0 / 64)), 0.9999836143,
       "PSNR R 56.65 G 56.65 B 56.65 all 56.65 dB, max diff 3 at 3,2, 1 pixel differs (1.56%), SSIM 0.99998"},
      {"under 7x7: no SSIM", small, smallB, false, 10 * std::log10(255.0 * 255 / (9.0 / 48)), std::nullopt,
       "PSNR R 55.40 G 55.40 B 55.40 all 55.40 dB, max diff 3 at 3,2, 1 pixel differs (2.08%)"},
      {"floats: the shortest text", f, g, false, 10 * std::log10(36 / (0.125 * 0.125)), std::nullopt,
       "PSNR Y 33.62 dB, max diff 0.125 at 2,0, 1 pixel differs (2.78%)"},
      {"NaN against a number differs without bound", f, number, false, -kInf, std::nullopt,
       "PSNR Y -inf dB, max diff inf at 1,1, 1 pixel differs (2.78%)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Metrics m = compareImages(c.a, c.b, false);
    // equal() is checked apart from psnr, since the "sizes differ" case has infinite PSNR yet is
    // not equal.
    EXPECT_EQ(m.equal(), c.equal);
    expectPsnr(m.psnr, c.psnr, 1e-9);
    ASSERT_EQ(m.ssim.has_value(), c.ssim.has_value());
    if (c.ssim) {
      EXPECT_NEAR(*m.ssim, *c.ssim, 1e-9);
    }
    EXPECT_EQ(metricsText(m), c.line);
  }
}

TEST(Metrics, SsimOfNanSamplesIsNamedUndefined) {
  const Value grey = [](int64_t x, int64_t y, int) { return static_cast<double>((x * 37 + y * 11) % 256) / 256; };
  const Value nanAt = [&](int64_t x, int64_t y, int c) { return x == 1 && y == 1 ? NAN : grey(x, y, c); };
  const SampleFormat greyF{1, 32, SampleType::F32};
  // 8x8 rather than 6x6, so the SSIM window fits and SSIM is computed, and comes out NaN rather
  // than absent.
  const Metrics m = compareImages(makeImage(8, 8, greyF, nanAt), makeImage(8, 8, greyF, grey), false);
  ASSERT_TRUE(m.ssim.has_value());
  ASSERT_TRUE(std::isnan(*m.ssim));
  EXPECT_THAT(metricsText(m), testing::EndsWith(", SSIM undefined (NaN samples)"));
}

TEST(Metrics, NextDifferenceWrapsInScanOrder) {
  // Differences at (3, 1) and (0, 3) of a 5x4 common area; the second image
  // is wider, and differs outside the area too.
  const Value base = [](int64_t x, int64_t y, int c) { return static_cast<double>(x * 40 + y * 7 + c); };
  const Value changed = [&](int64_t x, int64_t y, int c) {
    // Column 5 exists only in the wider b, so its changes lie outside the 5x4 common area and are
    // never returned.
    return base(x, y, c) + ((x == 3 && y == 1 && c == 2) || (x == 0 && y == 3 && c == 0) || x == 5 ? 1 : 0);
  };
  using Pos = std::optional<std::pair<int64_t, int64_t>>;
  struct Case {
    int64_t x, y;
    Pos next;
  };
  // The search starts after (x, y), so from (3, 1) it goes on to (0, 3). From (0, 3), (4, 3) or an
  // out-of-area start like (9, 9) it wraps to (3, 1), and a start of (-1, 0) finds (3, 1) first.
  const Case cases[] = {
      {-1, 0, {{3, 1}}}, {0, 0, {{3, 1}}}, {2, 1, {{3, 1}}}, {3, 1, {{0, 3}}},
      {0, 3, {{3, 1}}},  {4, 3, {{3, 1}}}, {9, 9, {{3, 1}}}, {4, 0, {{3, 1}}},
  };
  // Both readers: 8-bit rasters, and 16-bit samples.
  for (const auto& [fmt, k] : {std::pair{kRgb8, 1.0}, std::pair{kRgb16, 257.0}}) {
    // Like `times`, but for a Value, so the same differences are read once from rasters (k = 1)
    // and once from 16-bit samples (k = 257).
    auto scaled = [k](const Value& v) { return Value([k, v](int64_t x, int64_t y, int c) { return k * v(x, y, c); }); };
    const Image a = makeImage(5, 4, fmt, scaled(base)), b = makeImage(6, 4, fmt, scaled(changed));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << fmt.bits << "-bit from " << c.x << "," << c.y);
      EXPECT_EQ(nextDifference(a, b, c.x, c.y), c.next);
    }
    const Image one = makeImage(
        5, 4, fmt, scaled([&](int64_t x, int64_t y, int c) { return base(x, y, c) + (x == 2 && y == 2 ? 1 : 0); }));
    // The start position is returned only when, after a full wrap, it is the sole difference.
    EXPECT_EQ(nextDifference(a, one, 2, 2), Pos({2, 2})) << "the only one, found again";
    // Identical images give nullopt rather than a position.
    EXPECT_EQ(nextDifference(a, a, -1, 0), std::nullopt);
  }
}

}  // namespace
}  // namespace glimm
