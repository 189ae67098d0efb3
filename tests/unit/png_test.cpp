#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::fixture;
using test::pixelsEqual;
using test::readFile;

// Every colour type and bit depth, tRNS, palettes and interlacing. Expected
// pixels follow from the samples written by tests/fixtures/jpeg_png/make.py
// and agree with PIL wherever PIL reads the kind faithfully.
TEST(Png, DecodesEveryColourTypeAndDepth) {
  const char* names[] = {"g1",  "g2",   "g4",   "g8",      "g16",         "g2_trns",    "g8_trns",  "g16_trns",
                         "ga8", "ga16", "rgb8", "rgb16",   "rgb8_trns",   "rgb16_trns", "rgba8",    "rgba16",
                         "p1",  "p2",   "p4",   "p8_trns", "rgba8_adam7", "g1_adam7",   "p4_adam7", "rgb16_adam7"};
  for (const char* n : names) {
    std::string base = fixture("jpeg_png/") + n;
    LoadResult r = loadImage(base + ".png");
    ASSERT_FALSE(r.err) << n << ": " << r.err.text();
    EXPECT_EQ(r.format, "png");
    EXPECT_TRUE(pixelsEqual(r.image, 13, 11, base + ".rgba")) << n;
  }
}

TEST(Png, ContentDecidesTheFormatNotTheName) {
  LoadResult r = loadImage(fixture("jpeg_png/png_named.jpg"));
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.format, "png");
  EXPECT_TRUE(pixelsEqual(r.image, 13, 11, fixture("jpeg_png/rgb8.rgba")));
}

// Offset of the first chunk of the given type (its length field).
size_t findChunk(const std::vector<uint8_t>& d, const char* type) {
  for (size_t i = 8; i + 8 <= d.size();) {
    if (std::memcmp(&d[i + 4], type, 4) == 0) return i;
    uint32_t len = (uint32_t{d[i]} << 24) | (d[i + 1] << 16) | (d[i + 2] << 8) | d[i + 3];
    i += 12 + len;
  }
  return std::string::npos;
}

// Damage to the image data or to a critical chunk is an error.
TEST(Png, DamagedFilesAreErrors) {
  const std::vector<uint8_t> good = readFile(fixture("jpeg_png/rgba8.png"));
  const std::vector<uint8_t> indexed = readFile(fixture("jpeg_png/p4.png"));
  size_t idat = findChunk(good, "IDAT");
  size_t iend = findChunk(good, "IEND");
  size_t plte = findChunk(indexed, "PLTE");
  ASSERT_NE(idat, std::string::npos);
  ASSERT_NE(plte, std::string::npos);
  auto cut = [&](size_t keep) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(keep)); };
  auto flip = [&](size_t at) {
    std::vector<uint8_t> d = good;
    d[at] ^= 0x01;
    return d;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  const std::vector<Case> cases = {
      {"signature only", cut(8)},
      {"cut inside IHDR", cut(20)},
      {"cut inside the image data", cut(idat + 30)},
      {"no IEND", cut(iend)},
      {"bad CRC in image data", flip(idat + 10)},
      {"bad CRC in IHDR", flip(20)},
      {"bad CRC in IEND", flip(iend + 8)},
      {"bad CRC in PLTE",
       [&] {
         std::vector<uint8_t> d = indexed;
         d[plte + 9] ^= 0x01;
         return d;
       }()},
  };
  for (const Case& c : cases) {
    LoadResult r = decodeImage(c.data.data(), c.data.size());
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_EQ(r.err.text().rfind("png: ", 0), 0u) << c.what << ": " << r.err.text();
    EXPECT_EQ(r.image.pixels.data(), nullptr) << c.what;
  }
}

// An ancillary chunk that is damaged (a wrong checksum, contents libspng
// finds invalid) is dropped and named, as libpng drops it with a warning:
// pixels from pngtopam (tests/fixtures/damaged/make.py). PIL refuses the
// files with wrong checksums.
TEST(Png, DamagedAncillaryChunksAreDroppedAndNamed) {
  struct Case {
    const char* name;
    std::string damage;
  };
  const Case cases[] = {
      // The report's file: a wrong checksum and an unknown compression method.
      {"iccp_bad_crc", "iCCP chunk dropped (CRC error)"},
      {"iccp_bad_method", "iCCP chunk dropped (invalid)"},
      {"text_bad_crc", "tEXt chunk dropped (CRC error)"},
  };
  for (const Case& c : cases) {
    const std::string base = fixture("damaged/") + c.name;
    LoadResult r = loadImage(base + ".png");
    ASSERT_FALSE(r.err) << c.name << ": " << r.err.text();
    EXPECT_TRUE(pixelsEqual(r.image, 13, 11, base + ".rgba")) << c.name;
    EXPECT_TRUE(r.image.meta.colour.icc.empty()) << c.name;
    EXPECT_EQ(r.image.meta.damage.text(), c.damage) << c.name;
  }
  LoadResult r = loadImage(fixture("jpeg_png/rgb8.png"));
  EXPECT_TRUE(r.image.meta.damage.empty());
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void putChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  put32(png, static_cast<uint32_t>(data.size()));
  size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(png, static_cast<uint32_t>(crc32(0, &png[start], static_cast<uInt>(png.size() - start))));
}

// Deflates one row on its own (a full flush resets the window), so the same
// bytes can stand for every later row.
std::vector<uint8_t> deflateRow(z_stream& z, std::vector<uint8_t>& row) {
  std::vector<uint8_t> out(row.size() + 1024);
  z.next_in = row.data();
  z.avail_in = static_cast<uInt>(row.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
  out.resize(out.size() - z.avail_out);
  return out;
}

// An 8-bit grey PNG of w x h, white with a black right-hand column. Built
// without deflating every row, so even 20000 x 20000 takes milliseconds.
std::vector<uint8_t> greyPng(uint32_t w, uint32_t h) {
  std::vector<uint8_t> row(1 + w, 0xFF);
  row[0] = 0;  // filter: none
  row[w] = 0;
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<uint8_t> idat = deflateRow(z, row);  // with the zlib header
  std::vector<uint8_t> next = deflateRow(z, row);
  deflateEnd(&z);
  uLong rowSum = adler32(1, row.data(), static_cast<uInt>(row.size())), sum = rowSum;
  for (uint32_t y = 1; y < h; y++) {
    idat.insert(idat.end(), next.begin(), next.end());
    sum = adler32_combine(sum, rowSum, static_cast<z_off_t>(row.size()));
  }
  idat.insert(idat.end(), {1, 0, 0, 0xFF, 0xFF});  // empty final stored block
  put32(idat, static_cast<uint32_t>(sum));
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  putChunk(png, "IHDR", ihdr);
  putChunk(png, "IDAT", idat);
  putChunk(png, "IEND", {});
  return png;
}

TEST(Png, HugeImageOpens) {
  std::vector<uint8_t> png = greyPng(20000, 20000);
  LoadResult r = decodeImage(png.data(), png.size());
  ASSERT_FALSE(r.err) << r.err.text();
  ASSERT_EQ(r.image.width, 20000);
  ASSERT_EQ(r.image.height, 20000);
  const uint8_t* first = r.image.row(0);
  const uint8_t* last = r.image.row(19999) + 19998 * 4;
  EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(last, last + 8), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
}

TEST(Png, SizeBeyondMemoryIsRefusedBeforeDecoding) {
  std::vector<uint8_t> png = greyPng(64, 64);
  // Rewrite IHDR to claim 100000 x 100000 (40 GB of RGBA) with a valid CRC.
  std::vector<uint8_t> ihdr;
  put32(ihdr, 100000);
  put32(ihdr, 100000);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  std::vector<uint8_t> head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(head, "IHDR", ihdr);
  std::copy(head.begin(), head.end(), png.begin());
  test::ScopedMemoryLimit limit(1ull << 30);
  LoadResult r = decodeImage(png.data(), png.size());
  EXPECT_EQ(r.err.text(),
            "png: image too large: 100000x100000 pixels need 40000000000 bytes, 1073741824 bytes available");
}

}  // namespace
}  // namespace glimm
