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
using ::testing::HasSubstr;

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

void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

std::vector<uint8_t> withExtents(std::vector<uint8_t> d, uint32_t w, uint32_t h) {
  std::string s(d.begin(), d.end());
  size_t at = s.rfind("ispe");
  EXPECT_NE(at, std::string::npos);
  put32(d, at + 8, w);
  put32(d, at + 12, h);
  return d;
}

TEST(Heif, HostileFilesAreErrors) {
  const std::vector<uint8_t> good = readFile(fixture("codecs/lossy.heic"));
  ASSERT_GT(good.size(), 200u);
  auto cut = [&](size_t keep) {
    return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(keep));
  };
  std::string s(good.begin(), good.end());
  std::vector<uint8_t> bigMeta = good;
  put32(bigMeta, s.find("meta") - 4, 0x7FFFFFF0);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"file type box only", cut(24), "Invalid input: No 'meta' box"},
      {"cut in the metadata", cut(s.find("ipco")), "Invalid input: No 'meta' box"},
      {"cut in the image data", cut(good.size() - 60), "Unexpected end of file"},
      {"metadata box larger than the file", bigMeta, "Invalid input: No 'meta' box"},
      // Extents (ispe) that disagree with the coded image: heif-convert
      // shows the coded size, but a header that lies is refused here.
      {"extents smaller than the image", withExtents(good, 8, 8), "decoded size differs from the image size"},
      {"extents larger than the image", withExtents(good, 40, 30), "decoded size differs from the image size"},
      {"16000x16000 past the memory budget", withExtents(good, 16000, 16000),
       "image too large: 16000x16000 pixels need 1024000000 bytes"},
  };
  test::ScopedMemoryLimit limit(1 << 20);
  for (const Case& c : cases) {
    LoadResult r = decodeImage(c.data.data(), c.data.size());
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_THAT(r.err.text(), HasSubstr(c.cause)) << c.what;
    EXPECT_EQ(r.err.text().find('\n'), std::string::npos) << c.what;
    EXPECT_EQ(r.image.pixels.data(), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace glimm
