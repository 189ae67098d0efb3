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

// Lossless: the pixels equal the source written by tests/fixtures/qoi_pnm/make.py,
// through every operation (runs from the initial pixel and across rows,
// index hits, small and luma differences, full RGB and RGBA).
TEST(Qoi, DecodesEveryOperation) {
  struct Case {
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {"rgba.qoi", "rgba.rgba"},
      {"rgb_linear.qoi", "rgb_linear.rgba"},  // three channels: the stream's alpha is not shown
  };
  for (const Case& c : cases) {
    LoadResult r = loadImage(fixture("qoi_pnm/") + c.file);
    ASSERT_FALSE(r.err) << c.file << ": " << r.err.text();
    EXPECT_EQ(r.format, "qoi");
    EXPECT_TRUE(pixelsEqual(r.image, 13, 11, fixture("qoi_pnm/") + c.expected)) << c.file;
  }
}

std::vector<uint8_t> header(uint32_t w, uint32_t h, uint8_t channels = 4, uint8_t colorspace = 0) {
  std::vector<uint8_t> d = {'q', 'o', 'i', 'f'};
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(v >> s));
  d.push_back(channels);
  d.push_back(colorspace);
  return d;
}

// w x h pixels coded as maximal runs, with the end marker.
std::vector<uint8_t> runs(uint32_t w, uint32_t h) {
  std::vector<uint8_t> d = header(w, h);
  uint64_t left = uint64_t{w} * h;
  for (; left > 0; left -= std::min<uint64_t>(left, 62))
    d.push_back(static_cast<uint8_t>(0xC0 | (std::min<uint64_t>(left, 62) - 1)));
  d.insert(d.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return d;
}

TEST(Qoi, HostileFilesAreErrors) {
  const std::vector<uint8_t> good = readFile(fixture("qoi_pnm/rgba.qoi"));
  ASSERT_GT(good.size(), 100u);
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> d = good;
    d[at] = v;
    return d;
  };
  std::vector<uint8_t> huge = header(60000, 60000);
  huge.insert(huge.end(), 16, 0xFD);
  const std::vector<test::Refused> cases = {
      {"signature only", test::prefix(good, 4), "truncated header"},
      {"header only", test::prefix(good, 14), "truncated file"},
      {"cut inside the pixels", test::prefix(good, 60), "truncated file"},
      {"cut in an RGBA operation", test::prefix(good, good.size() - 12), "truncated file"},
      {"no end marker", test::prefix(good, good.size() - 8), "missing end marker"},
      {"damaged end marker", with(good.size() - 1, 2), "missing end marker"},
      {"five channels", with(12, 5), "unsupported channel count 5"},
      {"colour space 2", with(13, 2), "invalid colour space 2"},
      // Each byte holds at most 62 pixels: refused before allocating 14 GB.
      {"60000x60000 in 30 bytes", huge, "truncated file"},
      {"zero width", runs(0, 5), "invalid image size: 0x5"},
      {"past the memory budget", runs(1000, 1000), "qoi: image too large: 1000x1000 pixels need 4000000 bytes"},
  };
  test::ScopedMemoryLimit limit(1 << 20);
  test::expectRefused(cases);
}

// A small file may describe a big image of long runs: it opens.
TEST(Qoi, RunsFillABigImage) {
  std::vector<uint8_t> d = runs(3000, 2000);
  LoadResult r = decodeImage(d.data(), d.size());
  ASSERT_FALSE(r.err) << r.err.text();
  ASSERT_EQ(r.image.width, 3000);
  const uint8_t* last = r.image.row(1999) + 2999 * 4;
  EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
}

}  // namespace
}  // namespace glimm
