#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imageio/load.h"

#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

namespace glimm {
namespace {

using test::fixture;
using test::pixelsEqual;
using test::readFile;

// Fixtures and expected pixels: tests/fixtures/gif_tiff/make.py. 16-bit
// samples show their high byte, palette entries the high byte of their 16-bit
// colormap values, and associated alpha is un-premultiplied, rounded.
TEST(Tiff, DecodesEveryLayoutToTheStoredValues) {
  const char* names[] = {
      "grey8_strips",                // four strips
      "grey16_bigendian_deflate",    // "MM" byte order
      "white8_packbits",             // MinIsWhite; PackBits runs cross rows
      "white1",                      // bilevel
      "grey4_tiles",                 // 4-bit samples in 16x16 tiles, partly outside the image
      "greyalpha8",                  // unassociated alpha
      "rgb16_tiles",                 //
      "rgba8_planar_predictor",      // one plane per sample, Deflate with horizontal differencing
      "rgba8_assoc_tiles_packbits",  // associated alpha
      "rgba16_assoc_planar_tiles",   //
      "palette8_deflate",            //
      "palette4",                    //
      "rgb8_lzw",                    // PIL's LZW
      "rgba8_tiles_lzw",             // ImageMagick's tiled LZW
      "rgb8_jpeg",                   // JPEG with RGB photometric
      "ycbcr_jpeg",                  // JPEG with subsampled YCbCr
      "cmyk8",                       // through libtiff's RGBA reader
      "two_pages",                   // only the first page
  };
  for (const char* n : names) {
    std::string base = fixture("gif_tiff/") + n;
    LoadResult r = loadImage(base + ".tif");
    ASSERT_FALSE(r.err) << n << ": " << r.err.text();
    EXPECT_EQ(r.format, "tiff");
    EXPECT_TRUE(pixelsEqual(r.image, 20, 18, base + ".rgba")) << n;
  }
}

// Layouts libtiff's RGBA reader refuses or misreads, as other readers show
// them (make.py): 12- and 32-bit grey by their top 8 bits, as PIL reads them;
// 16-bit CMYK as PIL reads it; CIELab as PIL reads it, converted from D50 by
// Little CMS; BigTIFF as PIL and ImageMagick read it.
TEST(Tiff, RarerLayoutsAsOtherReadersShowThem) {
  struct Case {
    const char* file;
    const char* expected;
    int tolerance;
  };
  const Case cases[] = {
      {"grey12", "grey12", 0},
      {"grey32", "grey32", 0},
      {"grey32_bigendian", "grey32_bigendian", 0},
      {"cmyk16", "cmyk16", 1},                        // PIL rounds ink products, libtiff's rule truncates
      {"cmyk16_planar", "cmyk16", 1},                 // "MM", one plane per ink
      {"lab8", "lab8", 1},                            //
      {"lab16", "lab8", 1},                           // the same colours at 16 bits
      {"bigtiff", "bigtiff", 0},                      // "II+"
      {"bigtiff_bigendian", "bigtiff_bigendian", 0},  // "MM+"
  };
  for (const Case& c : cases) {
    LoadResult r = loadImage(fixture("gif_tiff/") + c.file + ".tif");
    ASSERT_FALSE(r.err) << c.file << ": " << r.err.text();
    EXPECT_EQ(r.format, "tiff");
    EXPECT_TRUE(test::pixelsNear(r.image, 20, 18, fixture("gif_tiff/") + c.expected + ".rgba", c.tolerance)) << c.file;
  }
  // CIELab white, black and mid grey exactly.
  for (const char* file : {"lab8", "lab16"}) {
    LoadResult r = loadImage(fixture("gif_tiff/") + file + ".tif");
    ASSERT_FALSE(r.err) << file;
    const uint8_t want[12] = {255, 255, 255, 255, 0, 0, 0, 255, 119, 119, 119, 255};
    EXPECT_EQ(std::vector<uint8_t>(r.image.row(0), r.image.row(0) + 12), std::vector<uint8_t>(want, want + 12)) << file;
  }
}

// Orientation is metadata: every layout shows rows and columns as stored,
// whether this decoder reads them (grey) or libtiff's RGBA reader (CMYK).
TEST(Tiff, EveryOrientationShowsAsStored) {
  char path[] = "/tmp/glimm-orient-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // 3x2 pixels; the grey file stores v, the CMYK file stores the ink 255 - v in K only.
  const uint8_t v[6] = {10, 60, 110, 160, 210, 250};
  for (uint16_t photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_SEPARATED}) {
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
      const bool cmyk = photometric == PHOTOMETRIC_SEPARATED;
      TIFF* t = TIFFOpen(path, "w");
      ASSERT_NE(t, nullptr);
      TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, cmyk ? 4 : 1);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
      TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
      for (uint32_t y = 0; y < 2; ++y) {
        uint8_t row[12] = {};
        for (int x = 0; x < 3; ++x) {
          if (cmyk)
            row[x * 4 + 3] = static_cast<uint8_t>(255 - v[y * 3 + x]);
          else
            row[x] = v[y * 3 + x];
        }
        ASSERT_EQ(TIFFWriteScanline(t, row, y, 0), 1);
      }
      TIFFClose(t);

      LoadResult r = loadImage(path);
      ASSERT_FALSE(r.err) << r.err.text();
      ASSERT_EQ(r.image.width, 3);
      ASSERT_EQ(r.image.height, 2);
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.image.pixels.data()[i * 4], v[i])
            << (cmyk ? "CMYK" : "grey") << ", orientation " << orientation << ", pixel " << i;
    }
  }
  unlink(path);
}

// A Deflate strip whose stream holds more than the strip: what libtiff's
// inflate leaves unwritten at the end of the strip shows as zero, never as
// what the buffer held before (here the strip above, all 0x77).
TEST(Tiff, OverlongDeflateStripLeavesNoStaleBytes) {
  char path[] = "/tmp/glimm-deflate-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  TIFF* t = TIFFOpen(path, "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 20);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
  for (uint32_t strip = 0; strip < 2; ++strip) {
    // 80 bytes fill a strip; the second stream holds 1000 more.
    std::vector<uint8_t> raw(strip == 0 ? 80 : 1080, strip == 0 ? 0x77 : 0x11);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(size);
    ASSERT_EQ(compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    ASSERT_EQ(TIFFWriteRawStrip(t, strip, packed.data(), static_cast<tmsize_t>(size)), static_cast<tmsize_t>(size));
  }
  TIFFClose(t);

  LoadResult r = loadImage(path);
  unlink(path);
  ASSERT_FALSE(r.err) << r.err.text();
  for (int64_t y = 0; y < 8; ++y) {
    for (int64_t x = 0; x < 20; ++x) {
      const uint8_t v = r.image.row(y)[x * 4];
      if (y < 4)
        ASSERT_EQ(v, 0x77) << x << "," << y;
      else
        ASSERT_TRUE(v == 0x11 || v == 0) << "pixel " << x << "," << y << " is " << int{v};
    }
  }
  EXPECT_EQ(r.image.row(4)[0], 0x11);
}

// A strip too large to decode at once is read row by row (make.py states the
// pixel rule: each row repeats but for its first pixel).
TEST(Tiff, HugeStripIsReadRowByRow) {
  LoadResult r = loadImage(fixture("gif_tiff/big_strip.tif"));
  ASSERT_FALSE(r.err) << r.err.text();
  ASSERT_EQ(r.image.width, 2100);
  ASSERT_EQ(r.image.height, 1000);
  for (int64_t y : {0, 1, 255, 256, 517, 998, 999}) {
    for (int64_t x : {0, 1, 250, 251, 1337, 2099}) {
      const uint8_t* p = r.image.row(y) + x * 4;
      const int want[4] = {x == 0 ? int(y % 256) : int(x % 251), x == 0 ? int(y / 256) : 0x12,
                           x == 0 ? 0 : int(x * 7 % 256), 255};
      for (int c = 0; c < 4; ++c) ASSERT_EQ(p[c], want[c]) << "x " << x << " y " << y << " channel " << c;
    }
  }
}

// Old writers stored 8-bit values in the 16-bit colormap; a map with no entry
// above 255 is read as such, as libtiff's own reader does, instead of showing
// every colour as near-black.
TEST(Tiff, ColormapWithEightBitValuesIsTakenAsIs) {
  char path[] = "/tmp/glimm-cmap-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  for (bool eightBit : {true, false}) {
    TIFF* t = TIFFOpen(path, "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<uint16_t> r(256, 0), g(256, 0), b(256, 0);
    const uint16_t scale = eightBit ? 1 : 257;
    r[0] = 200 * scale, g[0] = 100 * scale, b[0] = 7 * scale;
    r[1] = 1 * scale, g[1] = 255 * scale, b[1] = 128 * scale;
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    uint8_t row[2] = {0, 1};
    ASSERT_EQ(TIFFWriteScanline(t, row, 0, 0), 1);
    TIFFClose(t);

    LoadResult res = loadImage(path);
    ASSERT_FALSE(res.err) << res.err.text();
    const uint8_t want[8] = {200, 100, 7, 255, 1, 255, 128, 255};
    EXPECT_EQ(std::memcmp(res.image.row(0), want, 8), 0) << (eightBit ? "8-bit map" : "16-bit map");
  }
  unlink(path);
}

std::vector<uint8_t> cut(std::vector<uint8_t> d, size_t keep) {
  d.resize(keep);
  return d;
}

// Offset of the value field of IFD entry `tag` in a little-endian file written by make.py.
size_t entryValue(const std::vector<uint8_t>& d, uint16_t tag) {
  uint32_t ifd;
  std::memcpy(&ifd, &d[4], 4);
  uint16_t n;
  std::memcpy(&n, &d[ifd], 2);
  for (size_t i = 0; i < n; ++i) {
    size_t e = ifd + 2 + 12 * i;
    uint16_t t;
    std::memcpy(&t, &d[e], 2);
    if (t == tag) return e + 8;
  }
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}

TEST(Tiff, BrokenFilesAreErrorsAndNothingIsPrinted) {
  const std::vector<uint8_t> strips = readFile(fixture("gif_tiff/grey8_strips.tif"));
  const std::vector<uint8_t> lzw = readFile(fixture("gif_tiff/rgb8_lzw.tif"));
  ASSERT_GT(strips.size(), 360u);
  std::vector<uint8_t> badCompression = strips, farOffsets = strips, noWidth = strips, badLzw = lzw;
  for (size_t i = 20; i < 60; ++i) badLzw[i] = 0xFF;  // PIL writes the strips before the directory
  badCompression[entryValue(strips, 259)] = 0x39;     // compression 12345
  badCompression[entryValue(strips, 259) + 1] = 0x30;
  farOffsets[entryValue(strips, 273)] = 0xF0;   // the offsets array itself lies past the end
  noWidth[entryValue(strips, 256) - 8] = 0xFE;  // the ImageWidth entry becomes an unknown tag 254
  std::vector<uint8_t> grey24 = readFile(fixture("gif_tiff/grey12.tif"));
  grey24[entryValue(grey24, 258)] = 24;  // BitsPerSample: neither this decoder nor libtiff's reader takes it
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::string text;
  };
  const std::string header = "tiff: cannot read the header or first directory: ";
  const std::string strip0 = "tiff: cannot read the strip at row 0: ";
  const std::vector<Case> cases = {
      {"header only", cut(strips, 8), header + "Can not read TIFF directory count"},
      {"cut in the directory", cut(strips, 100), header + "Can not read TIFF directory"},
      {"cut in the pixel data", cut(strips, 200),
       strip0 + "the file holds 34 of the 100 bytes it gives for it (truncated or damaged)"},
      {"damaged LZW data", badLzw, strip0 + "Using code not yet in table"},
      {"unknown compression", badCompression, strip0 + "Compression scheme 12345 strip decoding is not implemented"},
      {"strip offsets past the end", farOffsets, strip0 + "it lies past the end of the file (truncated or damaged)"},
      {"no image width", noWidth, header + "Computed scanline size is zero"},
      {"24-bit samples", grey24, "tiff: Sorry, can not handle images with 24-bit samples"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    LoadResult r = decodeImage(c.data.data(), c.data.size());
    std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_EQ(r.err.text(), c.text) << c.what;
    EXPECT_EQ(printed, "") << c.what;
  }
}

TEST(Tiff, ImpossibleSizeIsRefusedBeforeDecoding) {
  std::vector<uint8_t> d = readFile(fixture("gif_tiff/grey8_strips.tif"));
  const uint32_t big = 70000;
  std::memcpy(&d[entryValue(d, 256)], &big, 4);
  std::memcpy(&d[entryValue(d, 257)], &big, 4);
  test::ScopedMemoryLimit limit(100 << 20);
  LoadResult r = decodeImage(d.data(), d.size());
  EXPECT_EQ(r.err.text(),
            "tiff: image too large: 70000x70000 pixels need 19600000000 bytes, 104857600 bytes available");
}

// Strips may all point at the same bytes: under a compression whose expansion
// is bounded, a file too small to hold the claimed samples is refused before
// any strip is decoded, however the budget stands.
TEST(Tiff, FileTooSmallForItsSamplesIsRefused) {
  std::vector<uint8_t> d = readFile(fixture("gif_tiff/grey8_strips.tif"));
  const uint32_t side = 5000;  // 25 MB of 8-bit samples from a file of a few hundred bytes
  std::memcpy(&d[entryValue(d, 256)], &side, 4);
  std::memcpy(&d[entryValue(d, 257)], &side, 4);
  LoadResult r = decodeImage(d.data(), d.size());
  EXPECT_EQ(r.err.text(),
            "tiff: a file of " + std::to_string(d.size()) + " bytes cannot hold 5000x5000 pixels in this compression");
}

}  // namespace
}  // namespace glimm
