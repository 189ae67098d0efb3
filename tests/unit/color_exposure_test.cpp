#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/image.h"
#include "color/exposure.h"

namespace glimm {
namespace {

// The formula, literally, in double precision.
uint8_t reference(double linear, int stops) {
  double v = linear * std::ldexp(1.0, stops);
  if (!(v > 0)) v = 0;
  if (v > 1) v = 1;
  const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::floor(s * 255 + 0.5));
}

uint8_t referenceAlpha(double a) {
  if (!(a > 0)) a = 0;
  if (a > 1) a = 1;
  return static_cast<uint8_t>(std::floor(a * 255 + 0.5));
}

float nextUp(float v) { return std::nextafter(v, 2.0f); }

// The smallest float in [0, 1] the reference encodes to k or more.
float firstReaching(int k) {
  uint32_t lo = 0, hi = 0x3F800000;
  while (hi - lo > 1) {
    const uint32_t mid = lo + (hi - lo) / 2;
    (reference(std::bit_cast<float>(mid), 0) >= k ? hi : lo) = mid;
  }
  return std::bit_cast<float>(hi);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(Exposure, EveryByteStepsUpWhereTheFormulaDoes) {
  for (int k = 1; k <= 255; ++k) {
    const float t = firstReaching(k);
    const float below = std::nextafter(t, 0.0f);
    SCOPED_TRACE(::testing::Message() << "byte " << k << " from " << t);
    EXPECT_EQ(exposedByte(t, 0), k);
    EXPECT_EQ(exposedByte(below, 0), k - 1);
    // The same edges reached through an exposure.
    EXPECT_EQ(exposedByte(t * 8, -3), k);
    EXPECT_EQ(exposedByte(below / 4, 2), k - 1);
  }
}

TEST(Exposure, MatchesTheFormulaAcrossTheUnitRange) {
  // A stride that is prime to every table bucket's size, so the samples
  // fall at every offset inside the buckets.
  int mismatches = 0;
  for (uint32_t bits = 0; bits <= 0x3F800000 && mismatches < 10; bits += 997) {
    const float v = std::bit_cast<float>(bits);
    if (exposedByte(v, 0) != reference(v, 0)) {
      ++mismatches;
      ADD_FAILURE() << "value " << v << ": " << int(exposedByte(v, 0)) << " want " << int(reference(v, 0));
    }
  }
}

TEST(Exposure, SpecialValuesAndExposures) {
  struct Case {
    float v;
    int stops;
    int want;
  };
  const Case cases[] = {
      {0.0f, 0, 0},
      {-0.0f, 0, 0},
      {1.0f, 0, 255},
      {0.5f, 0, 188},
      {0.25f, 1, 188},
      {2.0f, -2, 188},
      {0.0031308f, 0, 10},
      {1.0000001f, 0, 255},
      {1e30f, 0, 255},
      {-1.0f, 0, 0},
      {-kInf, 0, 0},
      {kInf, 0, 255},
      {kInf, -1000, 255},
      {kNaN, 0, 0},
      {kNaN, 5, 0},
      // Exposures whose scale a float cannot hold are still exact.
      {1e-40f, 130, reference(1e-40, 130)},
      {3e38f, -130, reference(3e38, -130)},
      {std::numeric_limits<float>::denorm_min(), 140, reference(std::numeric_limits<float>::denorm_min(), 140)},
      // Beyond the clamp of the stops, the clamped exposure applies.
      {1.0f, -5000, reference(1.0, -kMaxExposureStops)},
      {std::numeric_limits<float>::denorm_min(), 5000, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(exposedByte(c.v, c.stops), c.want) << c.v << " at " << c.stops;
}

// Rasters of every channel layout, from halfs and from floats: colour values
// exposed, alpha only clamped and rounded, grey replicated.
TEST(Exposure, RastersOfEveryLayout) {
  // Values around the edges: bytes' steps, alpha's rounding, out of range.
  std::vector<float> values = {0.0f,  1.0f,  0.5f,  0.2f,   -0.5f, 2.0f,       kInf,       kNaN,
                               0.25f, 0.75f, 0.01f, 0.002f, 1.5f,  0.5f / 255, 1.5f / 255, 0.999f};
  for (int k : {1, 2, 100, 188, 255}) values.push_back(firstReaching(k)), values.push_back(nextUp(firstReaching(k)));
  const int64_t width = 7;
  for (SampleType type : {SampleType::F16, SampleType::F32}) {
    for (uint8_t channels = 1; channels <= 4; ++channels) {
      for (int stops : {0, -1, 3}) {
        SCOPED_TRACE(::testing::Message()
                     << "type " << int(type) << " channels " << int(channels) << " stops " << stops);
        const int64_t height = static_cast<int64_t>((values.size() + width - 1) / width);
        Image img;
        ASSERT_FALSE(allocateImage(img, width, height));
        ASSERT_FALSE(allocateSamples(
            img, SampleFormat{channels, static_cast<uint8_t>(type == SampleType::F16 ? 16 : 32), type}));
        const size_t n = static_cast<size_t>(width * height) * channels;
        std::vector<float> stored(n);  // what the samples hold, as floats
        for (size_t i = 0; i < n; ++i) {
          const float v = values[(i * 7 + i / 3) % values.size()];
          if (type == SampleType::F32) {
            std::memcpy(img.samples.data.data() + 4 * i, &v, 4);
            stored[i] = v;
          } else {
            // The nearest half below, found from the half patterns.
            uint16_t h = 0;
            if (std::isnan(v))
              h = 0x7E00;
            else if (v < 0)
              h = 0xB800;  // -0.5
            else
              for (uint32_t p = 0; p < 0x7C01; ++p)
                if (halfToFloat(static_cast<uint16_t>(p)) <= v) h = static_cast<uint16_t>(p);
            std::memcpy(img.samples.data.data() + 2 * i, &h, 2);
            stored[i] = halfToFloat(h);
          }
        }
        exposeRaster(img, stops);
        for (int64_t p = 0; p < width * height; ++p) {
          const float* s = &stored[static_cast<size_t>(p) * channels];
          const uint8_t* d = img.pixels.data() + 4 * p;
          const bool grey = channels <= 2, alpha = channels == 2 || channels == 4;
          for (int c = 0; c < 3; ++c) EXPECT_EQ(d[c], reference(s[grey ? 0 : c], stops)) << "pixel " << p << " c " << c;
          EXPECT_EQ(d[3], alpha ? referenceAlpha(s[channels - 1]) : 255) << "pixel " << p;
        }
      }
    }
  }
}

}  // namespace glimm
