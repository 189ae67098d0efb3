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

// Expected pixels come from PIL (tests/fixtures/jpeg_png/make.py); for the
// CMYK files ImageMagick agrees with it exactly, for YCCK within one level.
// cmyk_plain is cmyk_adobe without its Adobe marker: still read as inverted.
TEST(Jpeg, DecodesEveryKindLikeAnIndependentDecoder) {
  const char* names[] = {"baseline", "baseline444", "progressive", "grey", "arithmetic", "restart", "cmyk_adobe",
                         "cmyk_plain", "ycck",
                         // Bytes between segments (djpeg: "extraneous bytes before marker") are not the end of
                         // the data: an EXIF block whose length is short, a trailer before the end marker,
                         // bytes between progressive scans. djpeg gives the same pixels.
                         "exif_short", "junk_before_end", "junk_between_scans"};
  for (const char* n : names) {
    std::string base = fixture("jpeg_png/") + n;
    LoadResult r = loadImage(base + ".jpg");
    ASSERT_FALSE(r.err) << n << ": " << r.err.text();
    EXPECT_EQ(r.format, "jpeg");
    EXPECT_TRUE(pixelsEqual(r.image, 13, 11, base + ".rgba")) << n;
  }
}

// Damage that loses image data is an error, never a partly grey image.
TEST(Jpeg, TruncatedOrCorruptDataIsAnError) {
  const std::vector<uint8_t> good = readFile(fixture("jpeg_png/baseline.jpg"));
  const std::vector<uint8_t> prog = readFile(fixture("jpeg_png/progressive.jpg"));
  ASSERT_GT(good.size(), 400u);
  auto cut = [](std::vector<uint8_t> d, size_t keep) {
    d.resize(keep);
    return d;
  };
  std::vector<uint8_t> unknownMarker = good;  // stray bytes, then a marker no JPEG defines
  const std::vector<uint8_t> stray = {'a', 'b', 0xFF, 0x34};
  unknownMarker.insert(unknownMarker.begin() + 2, stray.begin(), stray.end());
  std::vector<uint8_t> badHuffman = good;
  for (size_t i = good.size() - 60; i < good.size() - 20; i++) badHuffman[i] = 0xFF;  // marker prefixes in the scan
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"cut inside the header", cut(good, 100), "jpeg: premature end of input file"},
      {"cut inside the scan", cut(good, good.size() - 40), "jpeg: premature end of input file"},
      {"no end-of-image marker", cut(good, good.size() - 2), "jpeg: premature end of input file"},
      {"progressive cut short", cut(prog, prog.size() * 2 / 3), "jpeg: premature end of input file"},
      {"damaged scan", badHuffman, "jpeg: corrupt JPEG data: premature end of data segment"},
      {"signature only", {0xFF, 0xD8}, "jpeg: premature end of input file"},
      {"stray bytes before an unknown marker", unknownMarker, "jpeg: unsupported marker type 0x34"},
  };
  for (const Case& c : cases) {
    LoadResult r = decodeImage(c.data.data(), c.data.size());
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_EQ(r.err.text(), c.text) << c.what;
    EXPECT_EQ(r.image.pixels.data(), nullptr) << c.what;
    EXPECT_EQ(r.format, "") << c.what;
  }
}

// Every progressive scan is a pass over all coefficients: past 500 scans the
// file is refused before any is decoded, as it is when it has no end.
TEST(Jpeg, ProgressiveFilesWithTooManyScansOrNoEndAreRefused) {
  const std::vector<uint8_t> prog = readFile(fixture("jpeg_png/progressive.jpg"));
  std::vector<size_t> starts;  // of each scan header
  for (size_t i = 2; i + 1 < prog.size(); i++)
    if (prog[i] == 0xFF && prog[i + 1] == 0xDA) starts.push_back(i);
  ASSERT_GE(starts.size(), 3u);
  const size_t eoi = prog.size() - 2;
  ASSERT_EQ(prog[eoi + 1], 0xD9);
  // The second scan (a first AC scan, which reads the same bits whatever came
  // before) again and again at the end, up to `total` scans.
  auto withScans = [&](size_t total) {
    std::vector<uint8_t> d(prog.begin(), prog.begin() + static_cast<std::ptrdiff_t>(eoi));
    for (size_t n = starts.size(); n < total; n++)
      d.insert(d.end(), prog.begin() + static_cast<std::ptrdiff_t>(starts[1]),
               prog.begin() + static_cast<std::ptrdiff_t>(starts[2]));
    d.insert(d.end(), {0xFF, 0xD9});
    return d;
  };
  std::vector<uint8_t> d = withScans(500);
  EXPECT_FALSE(decodeImage(d.data(), d.size()).err);
  d = withScans(501);
  test::expectDecodeError(decodeImage(d.data(), d.size()), "jpeg: progressive image with more than 500 scans", "501");
  // Without an end-of-image marker anywhere the decode could only fail, after every scan.
  d = prog;
  d[eoi + 1] = 0xD8;
  test::expectDecodeError(decodeImage(d.data(), d.size()), "jpeg: premature end of input file", "no end");
}

// The frame header claims a size that cannot be had: the pixel buffer
// alone, or with the coefficients a progressive file keeps, exceeds the limit.
TEST(Jpeg, ImpossibleSizeIsRefusedBeforeDecoding) {
  const std::vector<uint8_t> prog = readFile(fixture("jpeg_png/progressive.jpg"));
  struct Case {
    uint16_t size;
    std::string text;
  };
  const Case cases[] = {
      {65500, "jpeg: image too large: 65500x65500 pixels need 17161000000 bytes, 104857600 bytes available"},
      {4000, "jpeg: image too large: 4000x4000 pixels need more memory than is available"},
  };
  test::ScopedMemoryLimit limit(100 << 20);
  for (const Case& c : cases) {
    std::vector<uint8_t> d = prog;
    for (size_t i = 2; i + 9 < d.size(); i++) {
      if (d[i] == 0xFF && d[i + 1] == 0xC2) {
        d[i + 5] = d[i + 7] = static_cast<uint8_t>(c.size >> 8);
        d[i + 6] = d[i + 8] = static_cast<uint8_t>(c.size);
        break;
      }
    }
    LoadResult r = decodeImage(d.data(), d.size());
    EXPECT_EQ(r.err.text(), c.text);
  }
}

}  // namespace
}  // namespace glimm
