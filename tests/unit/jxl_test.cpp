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

// Fixtures from cjxl, expected pixels from djxl to an 8-bit PNG (lossless
// ones also equal the source): tests/fixtures/codecs/make.py.
TEST(Jxl, DecodesAsDjxl) {
  const char* names[] = {
      "lossless.jxl",  // bare codestream with alpha
      "grey.jxl",      // one channel, shown as grey RGB
      "lossy.jxl",     // XYB in a container
  };
  for (const char* name : names) {
    std::string path = fixture("codecs/") + name;
    LoadResult r = loadImage(path);
    ASSERT_FALSE(r.err) << name << ": " << r.err.text();
    EXPECT_EQ(r.format, "jxl");
    EXPECT_TRUE(pixelsEqual(r.image, 23, 17, path + ".rgba")) << name;
  }
}

// A bare codestream header (signature, size, default metadata) for w x h,
// both at most 2^30, with nothing after it.
std::vector<uint8_t> header(uint32_t w, uint32_t h) {
  std::vector<uint8_t> d = {0xFF, 0x0A};
  uint64_t acc = 0;
  int n = 0;
  auto bits = [&](uint64_t v, int count) {
    acc |= v << n;
    for (n += count; n >= 8; n -= 8, acc >>= 8) d.push_back(static_cast<uint8_t>(acc));
  };
  bits(0, 1);  // not small
  bits(3, 2);  // height - 1 in 30 bits
  bits(h - 1, 30);
  bits(0, 3);  // no ratio: the width follows
  bits(3, 2);
  bits(w - 1, 30);
  bits(1, 1);  // all metadata default
  if (n > 0) d.push_back(static_cast<uint8_t>(acc));
  return d;
}

TEST(Jxl, HostileFilesAreErrors) {
  const std::vector<uint8_t> good = readFile(fixture("codecs/lossy.jxl"));
  ASSERT_GT(good.size(), 100u);
  std::vector<uint8_t> damaged = good;
  for (size_t i = good.size() / 2; i < good.size() / 2 + 16; ++i) damaged[i] ^= 0x5A;
  const std::vector<test::Refused> cases = {
      {"signature box only", test::prefix(good, 12), "truncated file"},
      {"cut in the image data", test::prefix(good, good.size() - 30), "truncated file"},
      {"damaged image data", damaged, "invalid"},
      {"header only", header(23, 17), "truncated file"},
      {"2^30 x 2^30 in 11 bytes", header(1u << 30, 1u << 30), "jxl: image too large: 1073741824x1073741824 pixels"},
  };
  test::ScopedMemoryLimit limit(1 << 20);
  test::expectRefused(cases);
}

}  // namespace
}  // namespace glimm
