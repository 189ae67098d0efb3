#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "color/manage.h"
#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::fixture;
using test::pixelsEqual;
using test::readFile;

// Fixtures from avifenc, expected pixels from avifdec -d 8 (the lossless one
// also equals the source; the turned one as browsers show it):
// tests/fixtures/codecs/make.py.
TEST(Avif, DecodesAsAvifdec) {
  const char* names[] = {
      "yuv420.avif",          "yuv444_alpha.avif",
      "depth10_limited.avif",  // 10-bit limited range, reduced to 8 bits by the library
      "lossless.avif",         // identity matrix
      "irot_imir.avif",        // turned and mirrored after the conversion: 17x23
  };
  for (const char* name : names) {
    std::string path = fixture("codecs/") + name;
    LoadResult r = loadImage(path);
    ASSERT_FALSE(r.err) << name << ": " << r.err.text();
    EXPECT_EQ(r.format, "avif");
    const bool turned = std::string(name) == "irot_imir.avif";
    EXPECT_TRUE(pixelsEqual(r.image, turned ? 17 : 23, turned ? 23 : 17, path + ".rgba")) << name;
  }
}

// The nclx box's code points as the file gives them, 16 bits each; a matrix
// libavif cannot convert with is converted as BT.601 (the fixture's own
// matrix, so the pixels are the fixture's), and said.
TEST(Avif, ColourCodePointsAsStored) {
  const std::vector<uint8_t> good = readFile(fixture("codecs/yuv420.avif"));
  const std::string s(good.begin(), good.end());
  const size_t at = s.find("colrnclx") + 8;  // primaries, transfer, matrix: 16 bits each
  ASSERT_EQ(good[at + 5], 6) << "the fixture's matrix is BT.601";
  const LoadResult plain = decodeImage(good.data(), good.size());
  ASSERT_FALSE(plain.err) << plain.err.text();
  struct Case {
    uint16_t primaries, transfer, matrix;
    const char* text;
  };
  const Case cases[] = {
      {265, 272, 6, "CICP 265/272/6 unknown primaries 265 unknown transfer 272"},
      {1, 13, 255, "CICP 1/13/255 BT.709 sRGB, matrix 255 shown as BT.601"},
      {1, 13, 14, "CICP 1/13/14 BT.709 sRGB, matrix 14 shown as BT.601"},
      {1, 13, 10, "CICP 1/13/10 BT.709 sRGB, matrix 10 shown as BT.601"},
      {1, 13, 13, "CICP 1/13/13 BT.709 sRGB, matrix 13 shown as BT.601"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> d = good;
    const uint16_t codes[3] = {c.primaries, c.transfer, c.matrix};
    for (size_t i = 0; i < 3; ++i) {
      d[at + 2 * i] = static_cast<uint8_t>(codes[i] >> 8);
      d[at + 2 * i + 1] = static_cast<uint8_t>(codes[i]);
    }
    LoadResult r = decodeImage(d.data(), d.size());
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(colourText(r.image.meta.colour), c.text);
    ASSERT_EQ(r.image.pixels.size(), plain.image.pixels.size());
    EXPECT_EQ(std::memcmp(r.image.pixels.data(), plain.image.pixels.data(), r.image.pixels.size()), 0);
  }
}

TEST(Avif, HostileFilesAreErrors) {
  const std::vector<uint8_t> good = readFile(fixture("codecs/yuv420.avif"));
  ASSERT_GT(good.size(), 200u);
  std::string s(good.begin(), good.end());
  std::vector<uint8_t> bigMeta = good;
  test::putBig32(bigMeta, s.find("meta") - 4, 0x7FFFFFF0);
  const std::vector<test::Refused> cases = {
      {"file type box only", test::prefix(good, 32), "Truncated data"},
      {"cut in the metadata", test::prefix(good, s.find("ipco")), "Truncated data"},
      {"cut in the image data", test::prefix(good, good.size() - 60), "Truncated data"},
      {"metadata box larger than the file", bigMeta, "Truncated data"},
      // The AV1 decoder may not allocate past the extents accepted.
      {"extents smaller than the frame", test::withExtents(good, s.find("ispe"), 8, 8),
       "Decoding of color planes failed"},
      // The budget counts the 4:4:4 planes the image keeps (3 B/px) too.
      {"16000x16000 past the memory budget", test::withExtents(good, s.find("ispe"), 16000, 16000),
       "avif: image too large: 16000x16000 pixels need 3404800001 bytes"},
  };
  test::ScopedMemoryLimit limit(1 << 20);
  test::expectRefused(cases);
}

}  // namespace
}  // namespace glimm
