#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dib_builder.h"
#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::bmpFile;
using test::Bytes;
using test::cat;
using test::colourTable;
using test::infoHeader;
using test::put16;
using test::put32;

// Files written by PIL and ImageMagick (or derived from theirs by
// tests/fixtures/bmp_ico/make.py), each beside the pixels an independent
// decoder gives.
TEST(BmpDecoder, FixturesMatchAnIndependentDecoder) {
  const char* const files[] = {
      "rgb24.bmp",
      "rgb24_topdown.bmp",
      "bgrx32.bmp",
      "pal8.bmp",
      "pal4.bmp",
      "mono1.bmp",
      "rle8.bmp",
      "rle8_absolute.bmp",
      "rle4.bmp",
      "os2_rgb24.bmp",
      "os2_pal8.bmp",
      "v5_argb32.bmp",
      "v4_argb32.bmp",
      "v3_argb32.bmp",
      "v2_rgb32.bmp",
      "info_bitfields32.bmp",
      "info_alphabitfields32.bmp",
      "rgb565.bmp",
      "rgb555.bmp",
      "argb1555.bmp",
      "argb4444.bmp",
      "info_rgb565.bmp",
      "rgb555_plain.bmp",
      "fields_10_10_10_2.bmp",
  };
  for (const char* f : files) {
    std::string path = test::fixture(std::string("bmp_ico/") + f);
    LoadResult r = loadImage(path);
    ASSERT_FALSE(r.err) << f << ": " << r.err.text();
    EXPECT_EQ(r.format, "bmp") << f;
    EXPECT_TRUE(test::pixelsEqual(r.image, 7, 5, path + ".rgba")) << f;
  }
}

LoadResult decode(const Bytes& b) { return decodeImage(b.data(), b.size()); }

std::vector<uint32_t> pixels(const Image& img) {
  std::vector<uint32_t> px(static_cast<size_t>(img.width * img.height));
  for (size_t i = 0; i < px.size(); ++i) {
    const uint8_t* p = img.pixels.data() + 4 * i;
    px[i] = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];  // 0xRRGGBBAA
  }
  return px;
}

// A 2x2 24-bit image: bottom row blue, white; top row red, green.
Bytes rgb24() {
  Bytes px = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
  return bmpFile(infoHeader(2, 2, 24), {}, px);
}

// A colour table that runs into the pixel data is read as the header
// declares it, as PIL reads it; a pixel data offset right after the headers
// is taken to follow the table. The image is named damaged. Pixels from PIL
// (tests/fixtures/damaged/make.py).
TEST(BmpDecoder, ColourTableOverlappingThePixelsIsReadAsDeclared) {
  struct Case {
    const char* name;
    Bytes file;
    std::string damage;
    std::vector<uint32_t> want;  // empty: the fixture's .rgba
  };
  const Bytes pal2 = colourTable({0, 0xFFFFFF});
  const Case cases[] = {
      // The report's file: offset 54, 252 colours declared.
      {"bmp_palette_no_room",
       test::readFile(test::fixture("damaged/bmp_palette_no_room.bmp")),
       "pixel data offset 54 leaves no room for the colour table of 252 entries: pixels read after the table",
       {}},
      {"bmp_palette_overlap",
       test::readFile(test::fixture("damaged/bmp_palette_overlap.bmp")),
       "colour table of 256 entries runs 768 bytes into the pixel data: read as the header declares",
       {}},
      // 256 entries claimed, two stored before the pixel data: the third is
      // the pixel bytes 1, 0, 2 (PIL: white, black, then R 2 G 0 B 1).
      {"table cut by offset",
       bmpFile(infoHeader(3, 1, 8), pal2, {1, 0, 2, 0}),
       "colour table of 3 entries runs 4 bytes into the pixel data: read as the header declares",
       {0xFFFFFFFF, 0x000000FF, 0x020001FF}},
  };
  for (const Case& c : cases) {
    LoadResult r = decode(c.file);
    ASSERT_FALSE(r.err) << c.name << ": " << r.err.text();
    EXPECT_EQ(r.image.meta.damage.text(), c.damage) << c.name;
    if (c.want.empty()) {
      EXPECT_TRUE(test::pixelsEqual(r.image, 7, 5, test::fixture(std::string("damaged/") + c.name + ".rgba")));
    } else {
      EXPECT_EQ(pixels(r.image), c.want) << c.name;
    }
  }
  EXPECT_TRUE(decode(rgb24()).image.meta.damage.empty());
}

TEST(BmpDecoder, MissingPaddingOfTheLastRowIsTolerated) {
  Bytes f = rgb24();
  f.resize(f.size() - 2);
  LoadResult r = decode(f);
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(pixels(r.image), (std::vector<uint32_t>{0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF}));
}

// Every depth, bottom-up and top-down: a file that stops after the last
// stored pixel opens with every pixel as stored (PIL shows such files too);
// one byte of pixels fewer is refused.
TEST(BmpDecoder, EveryDepthOpensWithoutTheLastRowsPadding) {
  for (uint16_t bpp : {1, 4, 8, 24}) {
    for (int32_t w : {1, 3, 5}) {  // rows of 1 to 3 bytes of padding
      for (bool topDown : {false, true}) {
        const int32_t h = 3;
        // Index or grey level v = x + 2y, within the depth: the colour is v * 0x111111.
        auto level = [&](int64_t x, int64_t y) {
          return static_cast<uint32_t>(x + 2 * y) % (1u << std::min<int>(bpp, 4));
        };
        Bytes table;
        if (bpp <= 8)
          for (uint32_t i = 0; i < (1u << bpp); ++i) put32(table, (i * 0x111111) & 0xFFFFFF);
        const size_t rowBytes = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
        Bytes px(rowBytes * h);
        for (int64_t y = 0; y < h; ++y) {
          uint8_t* row = px.data() + (topDown ? y : h - 1 - y) * rowBytes;
          for (int64_t x = 0; x < w; ++x) {
            const uint32_t v = level(x, y), c = v * 0x111111;
            if (bpp <= 8)
              row[x * bpp / 8] |= static_cast<uint8_t>(v << (8 - bpp - x * bpp % 8));
            else
              for (int k = 0; k < 3; ++k) row[x * bpp / 8 + k] = static_cast<uint8_t>(c >> (8 * k));
          }
        }
        const size_t lastRow = (static_cast<size_t>(w) * bpp + 7) / 8;
        Bytes f = bmpFile(infoHeader(w, topDown ? -h : h, bpp), table, px);
        f.resize(f.size() - (rowBytes - lastRow));  // no padding after the last stored row
        const std::string what =
            std::to_string(bpp) + " bits, width " + std::to_string(w) + (topDown ? ", top-down" : "");
        LoadResult r = decode(f);
        ASSERT_FALSE(r.err) << what << ": " << r.err.text();
        std::vector<uint32_t> want;
        for (int64_t y = 0; y < h; ++y)
          for (int64_t x = 0; x < w; ++x) want.push_back(level(x, y) * 0x111111 << 8 | 0xFF);
        EXPECT_EQ(pixels(r.image), want) << what;
        f.pop_back();
        EXPECT_TRUE(decode(f).err) << what << ", one byte of pixels missing";
      }
    }
  }
}

// Rows longer than the read buffer are expanded in place in the output.
TEST(BmpDecoder, WideRowsDecode) {
  for (uint16_t bpp : {24, 8, 4, 1}) {
    const int32_t w = bpp == 24 ? 90001 : 2200003 / bpp, h = 2;
    auto index = [&](int64_t x, int64_t y) { return static_cast<unsigned>(x * 7 + y * 3) % (1u << bpp); };
    auto colour = [&](int64_t x, int64_t y) -> uint32_t {  // 0xRRGGBB
      if (bpp != 24) {
        unsigned i = index(x, y);
        return (i & 0xFF) << 16 | (255 - (i & 0xFF)) << 8 | ((i * 7) & 0xFF);
      }
      return static_cast<uint32_t>(x % 256) << 16 | static_cast<uint32_t>(y * 50 + x % 13) << 8 | x % 251;
    };
    Bytes table;
    if (bpp != 24)
      for (unsigned i = 0; i < (1u << bpp); ++i)
        put32(table, (i & 0xFF) << 16 | (255 - (i & 0xFF)) << 8 | ((i * 7) & 0xFF));
    const size_t rowBytes = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    Bytes px(rowBytes * h);
    for (int64_t y = 0; y < h; ++y) {
      uint8_t* row = px.data() + (h - 1 - y) * rowBytes;
      for (int64_t x = 0; x < w; ++x) {
        if (bpp == 24) {
          uint32_t c = colour(x, y);
          row[3 * x] = c & 0xFF, row[3 * x + 1] = (c >> 8) & 0xFF, row[3 * x + 2] = c >> 16;
        } else {
          row[x * bpp / 8] |= static_cast<uint8_t>(index(x, y) << (8 - bpp - (x * bpp) % 8));
        }
      }
    }
    LoadResult r = decode(bmpFile(infoHeader(w, h, bpp), table, px));
    ASSERT_FALSE(r.err) << bpp << ": " << r.err.text();
    std::vector<uint32_t> got = pixels(r.image);
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x)
        if (got[y * w + x] != (colour(x, y) << 8 | 0xFF)) {
          ADD_FAILURE() << bpp << " bits: pixel (" << x << ", " << y << ") is " << std::hex << got[y * w + x];
          return;
        }
  }
}

// Bit fields are scaled to 8 bits rounding to nearest: v*255/max.
TEST(BmpDecoder, BitFieldsScaleToEightBitsRoundingToNearest) {
  struct Case {
    uint32_t masks[3];
    uint32_t compression;
    std::vector<uint16_t> values;  // pixel values, red field shifted into place
    std::vector<uint8_t> red;
  };
  const Case cases[] = {
      // Plain 16-bit pixels are 5-5-5.
      {{0, 0, 0}, 0, {0 << 10, 1 << 10, 15 << 10, 16 << 10, 24 << 10, 31 << 10}, {0, 8, 123, 132, 197, 255}},
      // A 6-bit field in the red position.
      {{0xFC00, 0x3E0, 0x1F}, 3, {1 << 10, 31 << 10, 32 << 10, 63 << 10}, {4, 125, 130, 255}},
      // A 1-bit and a 3-bit field.
      {{0x8000, 0, 0}, 3, {0, 0x8000}, {0, 255}},
      {{0xE000, 0, 0}, 3, {1 << 13, 3 << 13, 4 << 13, 7 << 13}, {36, 109, 146, 255}},
  };
  for (const Case& c : cases) {
    Bytes masks, px;
    if (c.compression == 3)
      for (uint32_t m : c.masks) put32(masks, m);
    for (uint16_t v : c.values) put16(px, v);
    while (px.size() % 4) px.push_back(0);
    auto w = static_cast<int32_t>(c.values.size());
    LoadResult r = decode(bmpFile(infoHeader(w, 1, 16, c.compression), masks, px));
    ASSERT_FALSE(r.err) << r.err.text();
    for (int32_t x = 0; x < w; ++x) {
      EXPECT_EQ(r.image.pixels.data()[4 * x], c.red[x]) << "mask " << c.masks[0] << " value " << c.values[x];
      EXPECT_EQ(r.image.pixels.data()[4 * x + 3], 255);
    }
  }
}

// A 4x2 RLE8 image over a three-colour table (red, green, blue).
Bytes rle8(int32_t height, const Bytes& data) {
  return bmpFile(infoHeader(4, height, 8, 1, 3), colourTable({0xFF0000, 0x00FF00, 0x0000FF}), data);
}

TEST(BmpDecoder, RleLeavesSkippedPixelsTransparentBlack) {
  constexpr uint32_t R = 0xFF0000FF, G = 0x00FF00FF, B = 0x0000FFFF, T = 0;
  struct Case {
    const char* name;
    int32_t height;
    Bytes data;
    std::vector<uint32_t> want;  // top row first
  };
  const Case cases[] = {
      // Two green, end of line; delta one right; one blue; end of bitmap.
      {"delta and early ends", 2, {2, 1, 0, 0, 0, 2, 1, 0, 1, 2, 0, 1}, {T, B, T, T, G, G, T, T}},
      {"top-down", -2, {2, 1, 0, 0, 0, 2, 1, 0, 1, 2, 0, 1}, {G, G, T, T, T, B, T, T}},
      // Delta down a row, then an absolute run of three with its pad byte.
      {"delta down, absolute run", 2, {0, 2, 1, 1, 0, 3, 0, 1, 2, 0, 0, 1}, {T, R, G, B, T, T, T, T}},
      // Runs past the end of a row are clipped.
      {"clipped runs", 2, {3, 0, 3, 1, 0, 0, 0, 3, 2, 2, 2, 0, 5, 1, 0, 1}, {B, B, B, G, R, R, R, G}},
      // Every row complete but no end-of-bitmap marker.
      {"no end marker", 2, {4, 0, 0, 0, 4, 2, 0, 0}, {B, B, B, B, R, R, R, R}},
  };
  for (const Case& c : cases) {
    LoadResult r = decode(rle8(c.height, c.data));
    ASSERT_FALSE(r.err) << c.name << ": " << r.err.text();
    EXPECT_EQ(pixels(r.image), c.want) << c.name;
  }
}

// Every kind of bad file is an error naming the fault.
TEST(BmpDecoder, BadFilesAreClearErrors) {
  auto patch32 = [](Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  auto cut = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  const Bytes ok = rgb24();  // 70 bytes: headers 54, pixels 16
  Bytes masks16;
  for (uint32_t m : {0x0F0Fu, 0xF0u, 0u}) put32(masks16, m);
  Bytes wideMask;
  for (uint32_t m : {0x1F0000u, 0x3E0u, 0x1Fu}) put32(wideMask, m);
  Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 16, 0, 0, 0};
  const Bytes pal2 = colourTable({0, 0xFFFFFF});

  struct Case {
    const char* name;
    Bytes file;
    std::string error;  // the whole text, or its start when it ends with "..."
  };
  const Case cases[] = {
      {"file header cut", cut(ok, 12), "bmp: file ends inside the file header"},
      {"bitmap header cut", cut(ok, 30), "bmp: file ends inside the bitmap header"},
      {"header size", patch32(ok, 14, 64), "bmp: unsupported bitmap header size 64"},
      {"zero width", patch32(ok, 18, 0), "bmp: invalid width 0"},
      {"negative width", patch32(ok, 18, static_cast<uint32_t>(-3)), "bmp: invalid width -3"},
      {"zero height", patch32(ok, 22, 0), "bmp: invalid height 0"},
      {"least height", patch32(ok, 22, 0x80000000), "bmp: invalid height -2147483648"},
      {"bit count", bmpFile(infoHeader(2, 2, 7), {}, Bytes(16)), "bmp: unsupported bit count 7"},
      {"core bit count", core, "bmp: unsupported bit count 16"},
      {"RLE8 depth", bmpFile(infoHeader(2, 2, 4, 1), {}, Bytes(16)),
       "bmp: RLE8 compression needs 8 bits per pixel, not 4"},
      {"bit field depth", bmpFile(infoHeader(2, 2, 24, 3), Bytes(12), Bytes(16)),
       "bmp: bit field compression needs 16 or 32 bits per pixel, not 24"},
      {"JPEG", bmpFile(infoHeader(2, 2, 24, 4), {}, Bytes(16)), "bmp: JPEG-compressed bitmaps are not supported"},
      {"compression", bmpFile(infoHeader(2, 2, 24, 9), {}, Bytes(16)), "bmp: unknown compression 9"},
      {"masks cut", cut(bmpFile(infoHeader(2, 2, 16, 3), masks16, Bytes(8)), 58),
       "bmp: file ends inside the bit field masks"},
      {"split mask", bmpFile(infoHeader(2, 2, 16, 3), masks16, Bytes(8)),
       "bmp: red bit field mask 0x00000f0f is not contiguous"},
      {"wide mask", bmpFile(infoHeader(2, 2, 16, 3), wideMask, Bytes(8)),
       "bmp: red bit field mask 0x001f0000 exceeds 16-bit pixels"},
      {"offset in headers", patch32(ok, 10, 20), "bmp: pixel data offset 20 lies inside the headers"},
      {"offset past end", patch32(ok, 10, 5000),
       "bmp: pixel data offset 5000 lies past the end of the file (70 bytes)"},
      {"pixels cut", cut(ok, 67), "bmp: pixel data truncated: 2x2 at 24 bits per pixel needs 14 bytes, 13 present"},
      {"absurd size", patch32(patch32(ok, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF),
       "bmp: pixel data truncated: 2147483647x2147483647 at 24 bits per pixel needs ..."},
      {"index past table", bmpFile(infoHeader(2, 1, 8, 0, 2), pal2, {1, 5, 0, 0}),
       "bmp: colour index 5 out of range (the colour table has 2 entries)"},
      // 256 entries claimed, two stored before the pixel data, the file ends after one more.
      {"table cut by the file's end", bmpFile(infoHeader(4, 1, 8), pal2, {1, 0, 2, 3}),
       "bmp: colour index 3 out of range (the colour table has 3 entries)"},
      {"1-bit index", bmpFile(infoHeader(2, 1, 1, 0, 1), colourTable({0}), {0x40, 0, 0, 0}),
       "bmp: colour index 1 out of range (the colour table has 1 entries)"},
      {"RLE delta right", rle8(2, {0, 2, 5, 0}), "bmp: RLE delta moves past the image to (5, 0)"},
      {"RLE delta up", rle8(2, {0, 2, 0, 3}), "bmp: RLE delta moves past the image to (0, 3)"},
      {"RLE ends early", rle8(2, {2, 1}), "bmp: RLE data ends at row 0 before the end of the bitmap"},
      {"RLE past last row", rle8(2, {0, 0, 0, 0, 1, 1}), "bmp: RLE data continues past the last row"},
      {"RLE index", rle8(2, {1, 7}), "bmp: colour index 7 out of range (the colour table has 3 entries)"},
      {"RLE absolute cut", rle8(2, {0, 3, 1}), "bmp: RLE data ends inside an absolute run"},
      {"RLE absurd size", patch32(patch32(rle8(2, {0, 1}), 18, 0x7FFFFFFF), 22, 0x7FFFFFFF),
       "bmp: image too large: 2147483647x2147483647 pixels need ..."},
  };
  for (const Case& c : cases) {
    LoadResult r = decode(c.file);
    test::expectDecodeError(r, c.error, c.name);
  }
}

}  // namespace
}  // namespace glimm
