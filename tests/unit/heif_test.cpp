#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::fixture;
using test::pixelsEqual;
using test::readFile;

// Fixtures from heif-enc (HEVC), expected pixels from heif-convert:
// tests/fixtures/codecs/make.py.
TEST(Heif, DecodesAsHeifConvert) {
  for (const char* name : {"lossy.heic", "alpha.heic", "yuv444.heic"}) {
    std::string path = fixture("codecs/") + name;
    LoadResult r = loadImage(path);
    ASSERT_FALSE(r.err) << name << ": " << r.err.text();
    EXPECT_EQ(r.format, "heif");
    EXPECT_TRUE(pixelsEqual(r.image, 23, 17, path + ".rgba")) << name;
  }
}

TEST(Heif, HostileFilesAreErrors) {
  const std::vector<uint8_t> good = readFile(fixture("codecs/lossy.heic"));
  ASSERT_GT(good.size(), 200u);
  std::string s(good.begin(), good.end());
  std::vector<uint8_t> bigMeta = good;
  test::putBig32(bigMeta, s.find("meta") - 4, 0x7FFFFFF0);
  const std::vector<test::Refused> cases = {
      {"file type box only", test::prefix(good, 24), "Invalid input: No 'meta' box"},
      {"cut in the metadata", test::prefix(good, s.find("ipco")), "Invalid input: No 'meta' box"},
      {"cut in the image data", test::prefix(good, good.size() - 60), "Unexpected end of file"},
      {"metadata box larger than the file", bigMeta, "Invalid input: No 'meta' box"},
      // Extents (ispe) that disagree with the coded image: heif-convert
      // shows the coded size, but a header that lies is refused here.
      {"extents smaller than the image", test::withExtents(good, s.rfind("ispe"), 8, 8),
       "decoded size differs from the image size"},
      {"extents larger than the image", test::withExtents(good, s.rfind("ispe"), 40, 30),
       "decoded size differs from the image size"},
      {"16000x16000 past the memory budget", test::withExtents(good, s.rfind("ispe"), 16000, 16000),
       "heif: image too large: 16000x16000 pixels need 1024000000 bytes"},
  };
  test::ScopedMemoryLimit limit(1 << 20);
  test::expectRefused(cases);
}

}  // namespace
}  // namespace glimm
