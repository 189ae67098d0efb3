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
using ::testing::HasSubstr;

// Every form and tuple type; samples map to 8 bits as round(v * 255 / maxval).
// Fixtures and expected pixels: tests/fixtures/qoi_pnm/make.py (checked
// against PIL for maxval 255 and the bitmaps).
TEST(Pnm, DecodesEveryFormAndMaxval) {
  struct Case {
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {"p1.pbm", "p1"},  // plain, digits run together on some rows, a comment
      {"p4.pbm", "p4"},  // rows end inside a byte
      {"p2.pgm", "p2"},  // plain, maxval 1000, a comment inside the data
      {"p2_max1.pgm", "p2_max1"},
      {"p5.pgm", "p5"},
      {"p5_max100.pgm", "p5_max100"},
      {"p5_16.pgm", "p5_16"},  // two bytes per sample, big-endian
      {"p3.ppm", "p3"},
      {"p6.ppm", "p6"},
      {"p6_max4095.ppm", "p6_max4095"},
      {"bw.pam", "bw_pam"},  // BLACKANDWHITE: 1 is white, unlike PBM
      {"bw_alpha.pam", "bw_alpha_pam"},
      {"grey.pam", "grey_pam"},
      {"grey_alpha16.pam", "grey_alpha16_pam"},
      {"rgb.pam", "rgb_pam"},
      {"rgba.pam", "rgba_pam"},
      {"rgba_untyped.pam", "rgba_untyped_pam"},  // no TUPLTYPE: the depth decides
  };
  for (const Case& c : cases) {
    LoadResult r = loadImage(fixture("qoi_pnm/") + c.file);
    ASSERT_FALSE(r.err) << c.file << ": " << r.err.text();
    EXPECT_EQ(r.format, "pnm");
    EXPECT_TRUE(pixelsEqual(r.image, 13, 11, fixture("qoi_pnm/") + c.expected + ".rgba")) << c.file;
  }
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(Pnm, HostileFilesAreErrors) {
  struct Case {
    const char* what;
    std::string data;
    const char* cause;
  };
  const std::string pam = "P7\nWIDTH 2\nHEIGHT 1\nMAXVAL 255\n";
  const std::vector<Case> cases = {
      {"header cut after the width", "P6\n13", "truncated header"},
      {"raw header without its final whitespace", "P5 2 1 255", "truncated header"},
      {"letters for the height", "P2\n2 x\n255\n", "invalid header"},
      {"width past 31 bits", "P5 99999999999 1 255\n", "invalid header"},
      {"maxval 0", "P5 1 1 0\n\x01", "maximum value 0 out of range"},
      {"maxval 65536", "P2 1 1 65536\n1\n", "maximum value 65536 out of range"},
      {"plain sample above maxval", "P2\n2 1\n100\n50 101\n", "sample value 101 above maximum value 100"},
      {"raw sample above maxval", "P5 2 1 100\n\x32\xC8", "sample value 200 above maximum value 100"},
      {"wide sample above maxval", std::string("P5 1 1 1000\n\x03\xE9", 14),
       "sample value 1001 above maximum value 1000"},
      {"bitmap digit 2", "P1\n2 1\n0 2\n", "invalid bitmap data"},
      {"plain data cut", "P3\n2 2\n255\n1 2 3 4 5 6 7 8 9 10 11", "truncated file"},
      {"raw data cut", "P6\n2 2\n255\n0123456789", "truncated file"},
      {"zero width", "P5 0 4 255\n", "invalid image size: 0x4"},
      // Each claims 60000x60000 (14 GB) in a few bytes: the data cannot hold
      // it, refused before allocating.
      {"huge raw", "P6\n60000 60000\n255\n\x01\x02\x03", "truncated file"},
      {"huge plain bitmap", "P1\n60000 60000\n0101", "truncated file"},
      {"huge plain", "P2\n60000 60000\n255\n1 2 3", "truncated file"},
      {"past the memory budget", "P4\n8000 8000\n" + std::string(8000000, '\0'),
       "pnm: image too large: 8000x8000 pixels need 256000000 bytes"},
      {"PAM without a depth", pam + "TUPLTYPE RGB\nENDHDR\n", "missing header field"},
      {"PAM depth not matching its type", pam + "DEPTH 4\nTUPLTYPE RGB\nENDHDR\nabcdefgh",
       "does not match tuple type RGB"},
      {"PAM tuple type CMYK", pam + "DEPTH 4\nTUPLTYPE CMYK\nENDHDR\nabcdefgh", "unsupported tuple type \"CMYK\""},
      {"PAM depth 5 without a type", pam + "DEPTH 5\nENDHDR\nabcdefghij", "unsupported depth 5"},
      {"PAM unknown field", pam + "COLOURS 3\nENDHDR\n", "unknown header field \"COLOURS\""},
      {"PAM without ENDHDR", pam + "DEPTH 3\n", "truncated header"},
      // Words of the file are quoted escaped and cut, never raw.
      {"PAM tuple type with control bytes", pam + "DEPTH 4\nTUPLTYPE \x1b]0;owned\x07\xff\nENDHDR\nabcdefgh",
       "unsupported tuple type \"\\x1b]0;owned\\x07\\xff\""},
      {"PAM field name with control bytes", pam + "\x1b[2J\x9b\n", "unknown header field \"\\x1b[2J\\x9b\""},
      {"PAM type that does not match, with a bell", pam + "DEPTH 1\nTUPLTYPE RGB\x07\nENDHDR\n",
       "unsupported tuple type \"RGB\\x07\""},
      {"PAM field name of 1000 letters", pam + std::string(1000, 'X') + "\n",
       "unknown header field \"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX...\""},
  };
  test::ScopedMemoryLimit limit(1 << 20);
  for (const Case& c : cases) {
    std::vector<uint8_t> d = bytes(c.data);
    LoadResult r = decodeImage(d.data(), d.size());
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_THAT(r.err.text(), HasSubstr(c.cause)) << c.what;
    EXPECT_TRUE(test::oneLineUtf8(r.err.text())) << c.what;
    EXPECT_EQ(r.image.pixels.data(), nullptr) << c.what;
  }
}

// Only the first image of a file is read; what follows it is not looked at.
TEST(Pnm, TrailingDataIsIgnored) {
  std::vector<uint8_t> d = bytes("P5\n# grey\n2 1\n255\n\x10\x20P5 junk");
  LoadResult r = decodeImage(d.data(), d.size());
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(std::vector<uint8_t>(r.image.pixels.data(), r.image.pixels.data() + 8),
            (std::vector<uint8_t>{0x10, 0x10, 0x10, 255, 0x20, 0x20, 0x20, 255}));
}

}  // namespace
}  // namespace glimm
