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
