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
  // The grid's canvas (in idat), its ispe and, when `tile`, the tile's ispe
  // all set to 16000x16000.
  auto bigGrid = [&](bool tile) {
    std::vector<uint8_t> d = test::withExtents(good, s.rfind("ispe"), 16000, 16000);
    if (tile) d = test::withExtents(d, s.find("ispe"), 16000, 16000);
    const size_t canvas = s.find("idat") + 4 + 4;  // after the version, flags, rows and columns
    for (size_t at : {canvas, canvas + 2}) d[at] = 16000 >> 8, d[at + 1] = 16000 & 255;
    return d;
  };
  std::vector<uint8_t> bigMeta = good;
  test::putBig32(bigMeta, s.find("meta") - 4, 0x7FFFFFF0);
  // The HEVC data itself lying: its first NAL unit's length running past
  // the item's data, or no decoder configuration (hvcC) at all.
  const size_t mdat = s.find("mdat"), hvcC = s.find("hvcC");
  ASSERT_LT(mdat, good.size() - 8);
  ASSERT_LT(hvcC, good.size() - 4);
  std::vector<uint8_t> longNal = good;
  for (size_t i = 0; i < 4; ++i) longNal[mdat + 4 + i] = i == 0 ? 0x7F : 0xFF;
  std::vector<uint8_t> noConfig = good;
  noConfig[hvcC + 3] = 'X';
  const std::vector<test::Refused> cases = {
      {"NAL unit longer than the item's data", longNal, "a NAL unit size is invalid"},
      {"no hvcC box", noConfig, "No hvcC property in hvc1 type image"},
      {"file type box only", test::prefix(good, 24), "Invalid input: No 'meta' box"},
      {"cut in the metadata", test::prefix(good, s.find("ipco")), "Invalid input: No 'meta' box"},
      {"cut in the image data", test::prefix(good, good.size() - 60), "Unexpected end of file"},
      {"metadata box larger than the file", bigMeta, "Invalid input: No 'meta' box"},
      // The fixture is a grid of one tile. Extents (ispe) that disagree
      // with the grid's canvas, which libheif would allocate whatever the
      // ispe says, are refused before decoding.
      {"extents smaller than the grid", test::withExtents(good, s.rfind("ispe"), 8, 8),
       "heif: grid canvas 23x17 differs from its ispe 8x8"},
      {"extents larger than the grid", test::withExtents(good, s.rfind("ispe"), 40, 30),
       "heif: grid canvas 23x17 differs from its ispe 40x30"},
      {"a grid canvas of 16000x16000 from one small tile", bigGrid(false),
       "heif: grid of 1x1 tiles of 64x64 does not make 16000x16000"},
      // Every box agrees: the budget counts libheif's planes and RGBA image,
      // and the planes its one tile leaves the image, taken as 4:4:4 (3 B/px).
      {"16000x16000 past the memory budget", bigGrid(true),
       "heif: image too large: 16000x16000 pixels need 3584000000 bytes"},
  };
  test::ScopedMemoryLimit limit(1 << 20);
  test::expectRefused(cases);
}

}  // namespace
}  // namespace glimm
