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

// Fixtures from avifenc, expected pixels from avifdec -d 8 (the lossless one
// also equals the source): tests/fixtures/codecs/make.py.
TEST(Avif, DecodesAsAvifdec) {
  const char* names[] = {
      "yuv420.avif",          "yuv444_alpha.avif",
      "depth10_limited.avif",  // 10-bit limited range, reduced to 8 bits by the library
      "lossless.avif",         // identity matrix
      "irot_imir.avif",        // avifdec leaves rotation and mirroring unapplied
  };
  for (const char* name : names) {
    std::string path = fixture("codecs/") + name;
    LoadResult r = loadImage(path);
    ASSERT_FALSE(r.err) << name << ": " << r.err.text();
    EXPECT_EQ(r.format, "avif");
    EXPECT_TRUE(pixelsEqual(r.image, 23, 17, path + ".rgba")) << name;
  }
}

void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The file with the image spatial extents (ispe) property set to w x h.
std::vector<uint8_t> withExtents(std::vector<uint8_t> d, uint32_t w, uint32_t h) {
  std::string s(d.begin(), d.end());
  size_t at = s.find("ispe");
  EXPECT_NE(at, std::string::npos);
  put32(d, at + 8, w);  // after the type, version and flags
  put32(d, at + 12, h);
  return d;
}

TEST(Avif, HostileFilesAreErrors) {
  const std::vector<uint8_t> good = readFile(fixture("codecs/yuv420.avif"));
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
      {"file type box only", cut(32), "Truncated data"},
      {"cut in the metadata", cut(s.find("ipco")), "Truncated data"},
      {"cut in the image data", cut(good.size() - 60), "Truncated data"},
      {"metadata box larger than the file", bigMeta, "Truncated data"},
      // The AV1 decoder may not allocate past the extents accepted.
      {"extents smaller than the frame", withExtents(good, 8, 8), "Decoding of color planes failed"},
      {"16000x16000 past the memory budget", withExtents(good, 16000, 16000),
       "image too large: 16000x16000 pixels need 1024000000 bytes"},
  };
  test::ScopedMemoryLimit limit(1 << 20);
  for (const Case& c : cases) {
    LoadResult r = decodeImage(c.data.data(), c.data.size());
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_THAT(r.err.text(), HasSubstr(c.cause)) << c.what;
    EXPECT_EQ(r.image.pixels.data(), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace glimm
