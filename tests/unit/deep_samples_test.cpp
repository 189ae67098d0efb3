// Files holding more than 8 bits a sample keep them beside the raster:
// fixtures from tests/fixtures/deep/make.py, whose expected samples
// ImageMagick also reads from every integer file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "color/exposure.h"
#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::fixture;
using test::readFile;

// How a case's expected 8-bit raster byte comes from a stored sample. HighByte keeps the top 8
// bits of a 16-bit value. Maxval rescales by the file's maxval with rounding. Exposed passes
// colour floats through exposedByte at exposure 0. Clamped clamps floats to [0, 1] and rounds them
// the way alpha is rounded.
enum class Raster { HighByte, Maxval, Exposed, Clamped };

// Clamps to [0, 1], then rounds half up to 0..255; for example 0.5 gives floor(128.0) = 128. A NaN
// fails a > 0, so it lands on 0.
uint8_t alphaByte(float a) {
  if (!(a > 0)) a = 0;
  if (a > 1) a = 1;
  return static_cast<uint8_t>(std::floor(static_cast<double>(a) * 255 + 0.5));
}

// One sample's raster byte, as each kind of file makes it.
uint8_t rasterByte(const uint8_t* s, const SampleFormat& f, Raster how, uint32_t maxval, bool alpha) {
  if (f.type == SampleType::U16) {
    uint16_t v;
    std::memcpy(&v, s, 2);
    // (v*510 + maxval) / (2*maxval) rounds v*255/maxval to the nearest integer. For example,
    // maxval 1023 and v 512 give 262143 / 2046 = 128, and 512*255/1023 = 127.6 also rounds to 128.
    return how == Raster::HighByte ? static_cast<uint8_t>(v >> 8)
                                   : static_cast<uint8_t>((v * 510u + maxval) / (2 * maxval));
  }
  float v;
  if (f.type == SampleType::F16) {
    uint16_t h;
    std::memcpy(&h, s, 2);
    v = halfToFloat(h);
  } else {
    std::memcpy(&v, s, 4);
  }
  // Alpha samples, and every sample of a Clamped file, are clamped and rounded. Other float colour
  // samples go through the exposure curve at exposure 0.
  return alpha || how == Raster::Clamped ? alphaByte(v) : exposedByte(v, 0);
}

TEST(DeepSamples, KeptAsStoredBesideTheRaster) {
  struct Case {
    const char* file;
    const char* format;
    uint8_t channels, bits;
    SampleType type;
    Raster raster;
    uint32_t maxval;
  };
  // In the rgb16_trns and g16_trns cases, the loader reports one channel more than the file
  // stores. maxval is read only for Maxval cases, so it is 0 elsewhere.
  const Case cases[] = {
      {"g16.png", "png", 1, 16, SampleType::U16, Raster::HighByte, 0},
      {"ga16.png", "png", 2, 16, SampleType::U16, Raster::HighByte, 0},
      {"rgb16.png", "png", 3, 16, SampleType::U16, Raster::HighByte, 0},
      {"rgba16.png", "png", 4, 16, SampleType::U16, Raster::HighByte, 0},
      {"rgba16_adam7.png", "png", 4, 16, SampleType::U16, Raster::HighByte, 0},
      {"rgb16_trns.png", "png", 4, 16, SampleType::U16, Raster::HighByte, 0},  // the key as alpha
      {"g16_trns.png", "png", 2, 16, SampleType::U16, Raster::HighByte, 0},
      {"p5_1023.pgm", "pnm", 1, 10, SampleType::U16, Raster::Maxval, 1023},
      {"p6_65535.ppm", "pnm", 3, 16, SampleType::U16, Raster::Maxval, 65535},
      {"p3_4095.ppm", "pnm", 3, 12, SampleType::U16, Raster::Maxval, 4095},
      {"ga_1000.pam", "pnm", 2, 10, SampleType::U16, Raster::Maxval, 1000},
      {"rgb16.tif", "tiff", 3, 16, SampleType::U16, Raster::HighByte, 0},
      {"rgb16_zip.tif", "tiff", 3, 16, SampleType::U16, Raster::HighByte, 0},
      {"grey16_miniswhite_be.tif", "tiff", 1, 16, SampleType::U16, Raster::HighByte, 0},
      {"rgba16_planar.tif", "tiff", 4, 16, SampleType::U16, Raster::HighByte, 0},
      {"rgb_half.tif", "tiff", 3, 16, SampleType::F16, Raster::Exposed, 0},
      {"ga_float_be.tif", "tiff", 2, 32, SampleType::F32, Raster::Exposed, 0},
      {"rgb_float_planar.tif", "tiff", 3, 32, SampleType::F32, Raster::Exposed, 0},
      {"rgb_float.pfm", "pfm", 3, 32, SampleType::F32, Raster::Exposed, 0},
      // JPEG XL keeps the raster libjxl makes: integers scaled, floats clamped.
      {"rgb16.jxl", "jxl", 3, 16, SampleType::U16, Raster::Maxval, 65535},
      {"rgb10.jxl", "jxl", 3, 10, SampleType::U16, Raster::Maxval, 1023},
      {"rgb_float.jxl", "jxl", 3, 32, SampleType::F32, Raster::Clamped, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LoadResult r = loadImage(fixture(std::string("deep/") + c.file));
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.format, c.format);
    // Every fixture is 7x5, which is why the raster loop below walks exactly 35 pixels.
    ASSERT_EQ(r.image.width, 7);
    ASSERT_EQ(r.image.height, 5);
    const SampleFormat& f = r.image.samples.format;
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.bits, c.bits);
    ASSERT_EQ(f.type, c.type);
    // The .samples file holds the expected buffer byte for byte, so the sizes must agree before
    // the sample-by-sample comparison.
    const std::vector<uint8_t> want = readFile(fixture(std::string("deep/") + c.file + ".samples"));
    ASSERT_EQ(r.image.samples.data.size(), want.size());
    const size_t bps = f.bytesPerSample();
    // On a mismatch, the message shows only the first two bytes of the sample as a little-endian
    // 16-bit number, which is the whole value only for 16-bit samples.
    for (size_t i = 0; i < want.size(); i += bps)
      ASSERT_EQ(std::memcmp(r.image.samples.data.data() + i, &want[i], bps), 0)
          << "sample " << i / bps << ": " << (r.image.samples.data.data()[i] | r.image.samples.data.data()[i + 1] << 8)
          << " want " << (want[i] | want[i + 1] << 8);
    for (int64_t p = 0; p < 35; ++p) {
      // Samples are interleaved, so pixel p starts at p * channels * bytesPerSample.
      const uint8_t* s = r.image.samples.data.data() + static_cast<size_t>(p) * f.channels * bps;
      const uint8_t* px = r.image.pixels.data() + 4 * p;
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(px[k], rasterByte(s + (f.channels <= 2 ? 0 : k) * bps, f, c.raster, c.maxval, false)) << p;
      // When the format has alpha, it is the last channel and is clamped as alpha. Otherwise the
      // raster's alpha must be opaque (255).
      ASSERT_EQ(px[3], f.hasAlpha() ? rasterByte(s + (f.channels - 1) * bps, f, c.raster, c.maxval, true) : 255) << p;
    }
  }
}

// Files of 8 bits or fewer describe what they hold and keep no buffer.
TEST(DeepSamples, EightBitFilesOnlyDescribeTheirSamples) {
  struct Case {
    const char* file;
    uint8_t channels, bits;
  };
  const Case cases[] = {
      {"jpeg_png/g8.png", 1, 8},
      {"jpeg_png/g1.png", 1, 1},
      {"jpeg_png/ga8.png", 2, 8},
      {"jpeg_png/rgb8_trns.png", 4, 8},
      {"jpeg_png/p4.png", 3, 8},
      {"jpeg_png/rgba8.png", 4, 8},
      {"qoi_pnm/p5.pgm", 1, 8},
      {"qoi_pnm/p1.pbm", 1, 1},
      {"qoi_pnm/rgba.pam", 4, 8},
      {"gif_tiff/grey8_strips.tif", 1, 8},
      {"gif_tiff/palette8_deflate.tif", 3, 8},
  };
  for (const Case& c : cases) {
    LoadResult r = loadImage(fixture(c.file));
    ASSERT_FALSE(r.err) << c.file << ": " << r.err.text();
    EXPECT_EQ(r.image.samples.format.channels, c.channels) << c.file;
    EXPECT_EQ(r.image.samples.format.bits, c.bits) << c.file;
    EXPECT_EQ(r.image.samples.format.type, SampleType::U8) << c.file;
    // An 8-bit or narrower file reports its channels and bits but keeps no sample buffer beside
    // the raster.
    EXPECT_FALSE(r.image.samples.stored()) << c.file;
  }
}

// Signed integer TIFFs (tests/fixtures/deep/signed.py, whose .samples hold
// the signed values): held offset by half the range, so the raster shows the
// least value black, zero mid-grey and the greatest white; 8-bit ones keep
// no buffer, their raster holding them whole.
TEST(DeepSamples, SignedIntegersAreHeldOffsetAndShownByTheUnsignedRule) {
  struct Case {
    const char* file;
    uint8_t channels, bits;
    SampleType type;
  };
  const Case cases[] = {
      {"grey8s.tif", 1, 8, SampleType::U8},
      {"grey16s_be.tif", 1, 16, SampleType::U16},  // "MM"
      {"rgb16s.tif", 3, 16, SampleType::U16},
      {"grey32s.tif", 1, 32, SampleType::U32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LoadResult r = loadImage(fixture(std::string("deep/") + c.file));
    ASSERT_FALSE(r.err) << r.err.text();
    const SampleFormat& f = r.image.samples.format;
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.bits, c.bits);
    ASSERT_EQ(f.type, c.type);
    EXPECT_TRUE(f.isSigned);
    // A sample buffer is kept only for values wider than 8 bits, so grey8s.tif keeps none.
    EXPECT_EQ(r.image.samples.stored(), c.bits > 8);
    const std::vector<uint8_t> want = readFile(fixture(std::string("deep/") + c.file + ".samples"));
    // Each value in .samples is 1, 2 or 4 bytes, following the bit depth.
    const size_t bytes = c.bits / 8u;
    ASSERT_EQ(want.size(), 35u * c.channels * bytes);
    for (size_t i = 0; i < 35u * c.channels; ++i) {
      int64_t v = 0;  // the file's value, sign-extended
      // The bytes are assembled little-endian. If the top bit of the width is set, 2^bits is
      // subtracted; for example, 16-bit 0xFFFF becomes 65535 - 65536 = -1.
      for (size_t b = 0; b < bytes; ++b) v |= static_cast<int64_t>(want[i * bytes + b]) << (8 * b);
      if (v >> (c.bits - 1)) v -= int64_t{1} << c.bits;
      // Adding half the range maps the least value to 0 and zero to the midpoint. At 16 bits,
      // -32768 becomes 0, 0 becomes 32768 and 32767 becomes 65535.
      const auto offset = static_cast<uint64_t>(v + (int64_t{1} << (c.bits - 1)));
      const size_t p = i / c.channels, k = i % c.channels;
      const uint8_t* px = r.image.pixels.data() + 4 * p;
      // The raster byte is the top 8 bits of the offset value; for example, zero at 16 bits gives
      // 32768 >> 8 = 128, mid-grey. At 8 bits the shift is 0.
      ASSERT_EQ(px[k], offset >> (c.bits - 8)) << "sample " << i << " of value " << v;
      if (c.channels == 1) {
        // A single grey channel is copied into G and B.
        ASSERT_TRUE(px[1] == px[0] && px[2] == px[0]) << i;
      }
      ASSERT_EQ(px[3], 255);
      if (!r.image.samples.stored()) continue;
      uint64_t held = 0;
      // held starts at zero, so copying 2 or 4 bytes leaves its upper bytes clear for the
      // comparison with offset.
      std::memcpy(&held, r.image.samples.data.data() + i * bytes, bytes);
      ASSERT_EQ(held, offset) << "sample " << i << " of value " << v;
    }
  }
}

}  // namespace
}  // namespace glimm

namespace glimm {
namespace {

// AVIF and HEIF of more than 8 bits keep their samples at the file's depth,
// converted to RGB(A) by the library; the raster, converted by the library
// to 8 bits on its own, lies within one step of them.
TEST(DeepSamples, CodecsKeepTheirDepth) {
  struct Case {
    const char* file;
    uint8_t channels, bits;
  };
  const Case cases[] = {
      {"codecs/depth10_limited.avif", 3, 10},
      {"codecs/lossless.avif", 4, 8},
      {"codecs/yuv444_alpha.avif", 4, 8},
      {"codecs/lossy.heic", 3, 8},
      {"codecs/alpha.heic", 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LoadResult r = loadImage(fixture(c.file));
    ASSERT_FALSE(r.err) << r.err.text();
    const SampleFormat& f = r.image.samples.format;
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.bits, c.bits);
    // At 8 bits no buffer is kept, so only the deeper files are checked sample by sample.
    if (c.bits == 8) {
      EXPECT_FALSE(r.image.samples.stored());
      continue;
    }
    ASSERT_EQ(f.type, SampleType::U16);
    // The largest stored value: 1023 for 10 bits.
    const uint32_t top = (1u << c.bits) - 1;
    const auto* s = reinterpret_cast<const uint16_t*>(r.image.samples.data.data());
    for (int64_t p = 0; p < r.image.width * r.image.height; ++p)
      for (int k = 0; k < f.channels; ++k) {
        const uint32_t v = s[static_cast<size_t>(p) * f.channels + k];
        ASSERT_LE(v, top) << "pixel " << p;
        // This uses the same rounding as the Maxval rule; for example, 1023 gives (521730 + 1023)
        // / 2046 = 255. A difference of one step is allowed because the library makes the raster
        // separately.
        const int scaled = static_cast<int>((v * 510 + top) / (2 * top));
        // Channel 3 is compared with the raster's alpha byte, and channels 0 to 2 with R, G and B.
        ASSERT_LE(std::abs(scaled - r.image.pixels.data()[4 * p + (k == 3 ? 3 : k)]), 1) << "pixel " << p << " " << k;
      }
  }
}

}  // namespace
}  // namespace glimm
