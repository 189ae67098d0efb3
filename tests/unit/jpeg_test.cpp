#include <gtest/gtest.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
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

// Damage libjpeg does not decode past is an error: data that ends inside the
// headers, a marker no JPEG defines; and a progressive file without an end
// (refused before any scan, as every scan is a pass over all coefficients).
TEST(Jpeg, DamageLibjpegStopsAtIsAnError) {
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
  std::vector<uint8_t> markerBytes = good;
  for (size_t i = good.size() - 60; i < good.size() - 20; i++) markerBytes[i] = 0xFF;  // marker prefixes in the scan
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"cut inside the header", cut(good, 100), "jpeg: premature end of input file"},
      {"progressive cut short", cut(prog, prog.size() * 2 / 3), "jpeg: premature end of input file"},
      {"marker bytes in the scan", markerBytes, "jpeg: unsupported marker type 0x96"},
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

// Files libjpeg decodes to the end with warnings only are shown as it
// decodes them (tests/fixtures/damaged/make.py: djpeg's pixels, which PIL
// matches wherever it opens the file), the first warning named.
TEST(Jpeg, DamagedFilesDecodeAsDjpegDecodesThem) {
  struct Case {
    const char* name;
    std::string damage;
  };
  const Case cases[] = {
      // The report's file: a broken EXIF segment, then a bad Huffman code.
      {"exif_bad_huffman", "40 extraneous bytes before marker 0xe0 (and 2 more warnings)"},
      {"restart_bad_huffman", "bad Huffman code (and 1 more warning)"},
      {"restart_wrong_marker", "found marker 0xd5 instead of RST1"},
      {"cut_in_scan", "premature end of JPEG file (and 1 more warning)"},
      {"no_end_marker", "premature end of JPEG file"},
      {"early_end_marker", "premature end of data segment"},
      {"grey_cut_in_scan", "premature end of JPEG file (and 1 more warning)"},
      {"arithmetic_cut_in_scan", "premature end of JPEG file"},
      {"progressive_bad_huffman", "bad Huffman code (and 3 more warnings)"},
  };
  for (const Case& c : cases) {
    const std::string base = fixture("damaged/") + c.name;
    LoadResult r = loadImage(base + ".jpg");
    ASSERT_FALSE(r.err) << c.name << ": " << r.err.text();
    EXPECT_TRUE(pixelsEqual(r.image, 13, 11, base + ".rgba")) << c.name;
    EXPECT_EQ(r.image.meta.damage.text(), c.damage) << c.name;
  }
  LoadResult r = loadImage(fixture("jpeg_png/baseline.jpg"));
  EXPECT_TRUE(r.image.meta.damage.empty());
}

struct Encoded {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~Encoded() { std::free(data); }
};

// A side x side grey JPEG of a gradient, a restart marker after every
// `restart` MCUs (0: none).
std::vector<uint8_t> greyJpeg(int side, int restart) {
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  Encoded out;
  jpeg_mem_dest(&c, &out.data, &out.size);
  c.image_width = c.image_height = static_cast<JDIMENSION>(side);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  c.restart_interval = static_cast<unsigned>(restart);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(side));
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < side; ++x) row[static_cast<size_t>(x)] = static_cast<JSAMPLE>((x + c.next_scanline) & 0xFF);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::vector<uint8_t>(out.data, out.data + out.size);
}

// The frame header's size set to side x side.
void patchSize(std::vector<uint8_t>& d, uint16_t side) {
  for (size_t i = 2; i + 9 < d.size(); i++) {
    if (d[i] == 0xFF && d[i + 1] == 0xC0) {
      d[i + 5] = d[i + 7] = static_cast<uint8_t>(side >> 8);
      d[i + 6] = d[i + 8] = static_cast<uint8_t>(side);
      return;
    }
  }
}

// Where data is lost libjpeg fills in the rest, a decode of the whole image
// however little data there is: done only for an image its file could have
// coded (256 pixels a byte) or of up to 4 megapixels. A 16x16 file claiming
// more is refused at the first loss, as before.
TEST(Jpeg, LostDataIsFilledInOnlyForImagesTheFileCouldHold) {
  const std::vector<uint8_t> small = greyJpeg(16, 0);
  ASSERT_LT(small.size(), 1024u);
  struct Case {
    uint16_t side;
    bool cut;
    std::string error;  // empty: shown, damaged
  };
  const Case cases[] = {
      {2048, false, ""},
      {2048, true, ""},
      {4096, false, "jpeg: corrupt JPEG data: premature end of data segment"},
      {4096, true, "jpeg: premature end of input file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d = small;
    patchSize(d, c.side);
    if (c.cut) d.resize(d.size() - 2);  // no end-of-image marker
    const std::string what = std::to_string(c.side) + (c.cut ? " cut" : "");
    LoadResult r = decodeImage(d.data(), d.size());
    if (!c.error.empty()) {
      test::expectDecodeError(r, c.error, what);
      continue;
    }
    ASSERT_FALSE(r.err) << what << ": " << r.err.text();
    EXPECT_EQ(r.image.width, c.side) << what;
    EXPECT_EQ(r.image.row(c.side - 1)[0], 128) << what;  // filled in: mid grey
    EXPECT_EQ(r.image.meta.damage.first, c.cut ? "premature end of JPEG file" : "premature end of data segment")
        << what;
  }
}

// A file whose every restart interval is damaged warns for each: all are
// counted, only the first text kept.
TEST(Jpeg, EveryWarningIsCountedOnlyTheFirstKept) {
  const std::vector<uint8_t> good = greyJpeg(256, 1);  // 1024 MCUs, 1023 restart markers
  std::vector<uint8_t> d;
  int intervals = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    d.push_back(good[i]);
    if (i > 0 && good[i - 1] == 0xFF && good[i] >= 0xD0 && good[i] <= 0xD7) {
      d.insert(d.end(), {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00});  // all one bits: no Huffman code
      ++intervals;
    }
  }
  ASSERT_EQ(intervals, 1023);
  LoadResult r = decodeImage(d.data(), d.size());
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.image.meta.damage.first, "bad Huffman code");
  EXPECT_GE(r.image.meta.damage.more, 1022u);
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
