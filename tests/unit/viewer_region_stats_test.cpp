// The figures of a region against values worked out exactly (Python's
// fractions: the mean and the population standard deviation of the exact
// rationals, the lower median), which numpy's float64 matches to 1e-12 on
// these sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

#include "viewer/region_stats.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::solidImage;

// count covers every sample in the region, NaN and infinities included. low and high count the
// samples at or below the bottom and at or above the top of the range (0 and 1 for floats).
struct Want {
  uint64_t count;
  double min, max, mean, sd, median;
  uint64_t low, high;
};

// mean and sd get a relative tolerance of 1e-12, so a zero expected mean must match exactly. min,
// max, median and both end counts must match exactly, and the histogram must hold every sample
// that is neither NaN nor infinite.
void expectFigures(const ChannelStats& s, const Want& w, const std::string& what) {
  SCOPED_TRACE(what + " " + s.name);
  EXPECT_EQ(s.count, w.count);
  EXPECT_EQ(s.min, w.min);
  EXPECT_EQ(s.max, w.max);
  EXPECT_NEAR(s.mean, w.mean, std::fabs(w.mean) * 1e-12);
  EXPECT_NEAR(s.sd, w.sd, w.sd * 1e-12);
  EXPECT_EQ(s.median, w.median);
  EXPECT_EQ(s.low, w.low);
  EXPECT_EQ(s.high, w.high);
  const auto& h = s.histogram.counts;
  EXPECT_EQ(std::accumulate(h.begin(), h.end(), uint64_t{0}), w.count - s.nan - s.posInf - s.negInf);
}

// Samples of format f, w x h, channel c of pixel (x, y) being v(x, y, c).
template <class T>
Image sampled(int64_t w, int64_t h, SampleFormat f, const std::function<T(int64_t, int64_t, int)>& v) {
  // The raster stays opaque black; only the separate sample buffer carries v, interleaved channel
  // by channel within each pixel.
  Image img = solidImage(w, h, {0, 0, 0, 255});
  EXPECT_FALSE(allocateSamples(img, f));
  T* s = reinterpret_cast<T*>(img.samples.data.data());
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x)
      for (int c = 0; c < f.channels; ++c) s[(y * w + x) * f.channels + c] = v(x, y, c);
  return img;
}

TEST(RegionStats, EightBitCodesOfTheRaster) {
  Image img = solidImage(23, 17, {0, 0, 0, 0});
  for (int64_t y = 0; y < 17; ++y)
    for (int64_t x = 0; x < 23; ++x)
      for (int c = 0; c < 4; ++c)
        img.row(y)[x * 4 + c] = static_cast<uint8_t>((x * x * 3 + y * 29 + c * 71 + x * y) % 256);
  // The 15 x 11 region from (3, 2) holds 165 pixels.
  const auto st = regionStats(img, {3, 2, 15, 11}, Channel::Colour);
  ASSERT_EQ(st.size(), 4u);
  const Want want[] = {{165, 0, 255, 132.5151515151515, 73.50197738511868, 132, 1, 1},
                       {165, 2, 251, 129.04242424242423, 74.74492799374225, 130, 0, 0},
                       {165, 0, 253, 120.91515151515152, 73.81372181381553, 123, 1, 0},
                       {165, 0, 252, 128.3030303030303, 72.70125039501784, 128, 1, 0}};
  for (size_t c = 0; c < 4; ++c) expectFigures(st[c], want[c], "RGBA");
  EXPECT_EQ(st[0].name, "R");
  EXPECT_EQ(st[3].name, "A");
  // Every code has its bin.
  EXPECT_EQ(st[0].histogram.counts.size(), 256u);
  EXPECT_EQ(st[0].histogram.from, 0);
  EXPECT_EQ(st[0].histogram.to, 256);
  EXPECT_EQ(st[0].histogram.counts[255], 1u);
  EXPECT_FALSE(st[0].isFloat);

  // The same raster described as grey and alpha: R and A.
  img.samples.format = {2, 8, SampleType::U8};
  // Re-describing the format as two 8-bit channels reads the raster's R and A bytes, so grey and
  // its alpha repeat the R and A figures.
  const auto grey = regionStats(img, {3, 2, 15, 11}, Channel::Colour);
  ASSERT_EQ(grey.size(), 2u);
  EXPECT_EQ(grey[0].name, "grey");
  expectFigures(grey[0], want[0], "grey");
  expectFigures(grey[1], want[3], "grey alpha");
}

TEST(RegionStats, SixteenBitCodesAreSummedExactly) {
  // Pixels (0, 0) and (1, 0) carry 0 and 65535 in every channel, so each channel's min, max, low
  // and high are fixed whatever the formula gives.
  const auto v = [](int64_t x, int64_t y, int c) -> uint16_t {
    if (x == 0 && y == 0) return 0;
    if (x == 1 && y == 0) return 65535;
    return static_cast<uint16_t>((x * 7919 + y * 104729 + c * 31337 + x * y * 13) % 65536);
  };
  const Image img = sampled<uint16_t>(31, 19, {3, 16, SampleType::U16}, v);
  // 25 x 15 = 375 pixels.
  const auto st = regionStats(img, {0, 0, 25, 15}, Channel::Colour);
  ASSERT_EQ(st.size(), 3u);
  const Want want[] = {{375, 0, 65535, 32983.170666666665, 18952.516313009015, 32953, 1, 1},
                       {375, 0, 65535, 32870.522666666664, 19080.72998446739, 32622, 1, 1},
                       {375, 0, 65535, 32932.63733333333, 18924.35178216521, 32927, 1, 1}};
  for (size_t c = 0; c < 3; ++c) expectFigures(st[c], want[c], "16-bit");
  // 65536 codes in 256 bins makes 256 codes per bin.
  EXPECT_EQ(st[0].histogram.counts.size(), 256u);
  EXPECT_EQ(st[0].histogram.to, 65536);

  // 10 bits: the highest code is 1023, and 256 bins of four codes each.
  const Image ten = sampled<uint16_t>(31, 19, {1, 10, SampleType::U16}, [](int64_t x, int64_t y, int) {
    return static_cast<uint16_t>((x * 7919 + y * 104729 + x * y * 13) % 1024);
  });
  // The whole 31 x 19 image has 589 pixels. Its highest value is 1021, below 1023, so high is 0.
  const auto t = regionStats(ten, {0, 0, 31, 19}, Channel::Colour);
  ASSERT_EQ(t.size(), 1u);
  expectFigures(t[0], {589, 0, 1021, 512.3684210526316, 295.6362798043504, 514, 1, 0}, "10-bit");
  EXPECT_EQ(t[0].histogram.to, 1024);
  EXPECT_EQ(t[0].histogram.counts.size(), 256u);
  EXPECT_EQ((std::vector<uint64_t>(t[0].histogram.counts.begin(), t[0].histogram.counts.begin() + 4)),
            (std::vector<uint64_t>{5, 2, 3, 1}));
  EXPECT_EQ(t[0].histogram.counts[255], 1u);
}

TEST(RegionStats, FloatsCountNaNAndInfinitiesApart) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const Image img = sampled<float>(13, 11, {2, 32, SampleType::F32}, [](int64_t x, int64_t y, int c) {
    if (c == 0 && x == 2 && y == 3) return std::numeric_limits<float>::quiet_NaN();
    if (c == 0 && x == 4 && y == 5) return inf;
    if (c == 0 && x == 6 && y == 7) return -inf;
    // The formula spans -50/64 = -0.78125 to 149/64 = 2.328125; in channel 0, (2, 3), (4, 5) and
    // (6, 7) carry NaN, +inf and -inf instead.
    return static_cast<float>(((x * 37 + y * 101 + c * 13) % 200) - 50) / 64;
  });
  const auto st = regionStats(img, {0, 0, 13, 11}, Channel::Colour);
  ASSERT_EQ(st.size(), 2u);
  // Figures of the finite samples; <= 0 and >= 1 count the infinities too.
  expectFigures(st[0], {143, -0.78125, 2.328125, 0.6921875, 0.9050247644229135, 0.71875, 43, 56}, "float grey");
  // Both channels count all 13 x 11 = 143 pixels, even though three grey samples are not finite.
  expectFigures(st[1], {143, -0.78125, 2.3125, 0.7506555944055944, 0.8965599664440974, 0.734375, 36, 63},
                "float alpha");
  EXPECT_EQ(st[0].nan, 1u);
  EXPECT_EQ(st[0].posInf, 1u);
  EXPECT_EQ(st[0].negInf, 1u);
  EXPECT_TRUE(st[0].isFloat);
  // 256 bins from min to max: the least sample in the first, the greatest in the last.
  EXPECT_EQ(st[0].histogram.from, -0.78125);
  EXPECT_EQ(st[0].histogram.to, 2.328125);
  EXPECT_EQ(st[0].histogram.counts.size(), 256u);
  EXPECT_GT(st[0].histogram.counts.front(), 0u);
  EXPECT_GT(st[0].histogram.counts.back(), 0u);
}

TEST(RegionStats, HalfFloatsByTheirBitPatterns) {
  // 1, -2, 0.5, +0, -0, 1, +inf, NaN in a 4 x 2 grey image.
  const uint16_t bits[] = {0x3C00, 0xC000, 0x3800, 0x0000, 0x8000, 0x3C00, 0x7C00, 0x7E00};
  const Image img =
      sampled<uint16_t>(4, 2, {1, 16, SampleType::F16}, [&](int64_t x, int64_t y, int) { return bits[y * 4 + x]; });
  const auto st = regionStats(img, {0, 0, 4, 2}, Channel::Colour);
  ASSERT_EQ(st.size(), 1u);
  // Sorted finite: -2 0 0 0.5 1 1; the lower median is 0.
  const double mean = 0.5 / 6;
  const double sd = std::sqrt(
      ((-2 - mean) * (-2 - mean) + 2 * mean * mean + (0.5 - mean) * (0.5 - mean) + 2 * (1 - mean) * (1 - mean)) / 6);
  // low counts -2, +0 and -0; high counts the two ones and +inf.
  expectFigures(st[0], {8, -2, 1, mean, sd, 0, 3, 3}, "half");
  EXPECT_EQ(st[0].nan, 1u);
  EXPECT_EQ(st[0].posInf, 1u);
}

TEST(RegionStats, PlanesOverTheSamplesCoveringTheRegion) {
  // 8 x 6, 4:2:0: chroma 4 x 3.
  const Image img = test::withPlanes(
      8, 6, 8, 1, [](int64_t x, int64_t y) { return static_cast<int>(x * 10 + y); },
      [](int64_t x, int64_t y) { return static_cast<int>(100 + x + 10 * y); },
      [](int64_t x, int64_t y) { return static_cast<int>(255 - x - y); });
  // Pixels 3..5 x 1..2: luma columns 3..5, rows 1..2; chroma columns 1..2, rows 0..1.
  const Rect r{3, 1, 3, 2};
  const auto st = regionStats(img, r, Channel::Cb);
  // Asking for Cb yields all three planes, each counting only the samples that cover the region.
  // Y's deviations from 41.5 are ±0.5, ±9.5 and ±10.5, whose squares sum to 401.5.
  ASSERT_EQ(st.size(), 3u);
  EXPECT_EQ(st[0].name, "Y");
  EXPECT_EQ(st[1].name, "Cb");
  EXPECT_EQ(st[2].name, "Cr");
  // Y: 31 32 41 42 51 52.
  expectFigures(st[0], {6, 31, 52, 41.5, std::sqrt(401.5 / 6), 41, 0, 0}, "Y");
  // Cb: 101 102 111 112; Cr: 254 253 253 252.
  expectFigures(st[1], {4, 101, 112, 106.5, std::sqrt((2 * 5.5 * 5.5 + 2 * 4.5 * 4.5) / 4), 102, 0, 0}, "Cb");
  expectFigures(st[2], {4, 252, 254, 253, std::sqrt(0.5), 253, 0, 0}, "Cr");
  // Shown in colour, the same image gives its raster's R G B.
  const auto rgb = regionStats(img, r, Channel::Colour);
  ASSERT_EQ(rgb.size(), 3u);
  EXPECT_EQ(rgb[0].name, "R");
  EXPECT_EQ(rgb[0].median, 128);
}

TEST(RegionStats, TheRegionIsClippedToTheImage) {
  const Image img = solidImage(4, 3, {10, 20, 30, 255});
  // {2, 1, 10, 10} keeps only the 2 x 2 pixels inside the 4 x 3 image; a region starting past the
  // right edge gives no channels at all.
  EXPECT_EQ(regionStats(img, {2, 1, 10, 10}, Channel::Colour)[0].count, 4u);
  EXPECT_TRUE(regionStats(img, {5, 0, 1, 1}, Channel::Colour).empty());
}

TEST(RegionStats, TheDifferenceInTheComparedUnits) {
  Image a = solidImage(3, 2, {10, 20, 30, 255}), b = solidImage(3, 2, {12, 20, 25, 255});
  test::setPixel(b, 0, 0, {10, 20, 30, 255});
  const auto d = differenceStats(test::withFormat(std::move(a), {3, 8, SampleType::U8}),
                                 test::withFormat(std::move(b), {3, 8, SampleType::U8}), {0, 0, 3, 2});
  // The differences are a minus b per sample. For R the variance is 20/6 - (10/6)^2 = 5/9.
  ASSERT_EQ(d.size(), 3u);
  // R: 0 then five times -2; B: 0 then five times 5; none at -255 or 255.
  expectFigures(d[0], {6, -2, 0, -10.0 / 6, std::sqrt(5.0 / 9), -2, 0, 0}, "R");
  expectFigures(d[2], {6, 0, 5, 25.0 / 6, std::sqrt(125.0 / 36), 5, 0, 0}, "B");
}

}  // namespace
}  // namespace glimm
