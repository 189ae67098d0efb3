/*
 * Checks the icon decoder three ways: icons made by other tools must match the pixels PIL decodes,
 * hand-built icons show where alpha comes from, and broken files must give fixed error texts.
 * icoFile wraps one entry in a six-byte header and one sixteen-byte directory entry, so by default
 * its data starts at offset 22. argbEntry builds a 2x2 32-bit bitmap entry followed by its
 * transparency mask. alphas picks the alpha byte of each decoded pixel, so a case can compare them
 * as a list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dib_builder.h"
#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::Bytes;
using test::cat;
using test::colourTable;
using test::infoHeader;
using test::put16;
using test::put32;

// Icons written by PIL and ImageMagick (or made from their BMPs by
// tests/fixtures/bmp_ico/make.py), beside the pixels PIL decodes.
TEST(IcoDecoder, FixturesMatchAnIndependentDecoder) {
  for (const char* f : {"argb32.ico", "pal4.ico", "png.ico", "mono1.ico", "pal8.ico", "rgb24.ico"}) {
    std::string path = test::fixture(std::string("bmp_ico/") + f);
    LoadResult r = loadImage(path);
    ASSERT_FALSE(r.err) << f << ": " << r.err.text();
    EXPECT_EQ(r.format, "ico") << f;
    // Every fixture here is the same 7x5 picture, so one size fits all of them.
    EXPECT_TRUE(test::pixelsEqual(r.image, 7, 5, path + ".rgba")) << f;
  }
}

// An icon file whose one directory entry holds `entry`.
Bytes icoFile(const Bytes& entry, uint32_t offset = 22, uint32_t size = 0, uint16_t count = 1) {
  Bytes f;
  put16(f, 0);
  put16(f, 1);
  put16(f, count);
  // The directory entry gives width 2, height 2, no palette colours and a reserved byte, then 1
  // plane and 32 bits per pixel.
  f.insert(f.end(), {2, 2, 0, 0});
  put16(f, 1);
  put16(f, 32);
  // A size of 0 means the entry's real length. A nonzero size lets a case lie about it, as "size
  // past end" does with 500.
  put32(f, size ? size : static_cast<uint32_t>(entry.size()));
  put32(f, offset);
  return cat({f, entry});
}

// A 2x2 32-bit entry (height doubled) with the given alpha bytes, then `mask`.
Bytes argbEntry(uint8_t alpha, const Bytes& mask) {
  Bytes px;
  for (uint32_t bgr : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0xFFFFFFu}) put32(px, bgr | uint32_t{alpha} << 24);
  // The header height is 4, twice the 2 pixel rows, because it counts the mask rows too. The
  // pixels take 2x2x4 = 16 bytes, the amount "pixels cut" says is needed.
  return cat({infoHeader(2, 4, 32), px, mask});
}

std::vector<uint8_t> alphas(const Image& img) {
  std::vector<uint8_t> a;
  // Starting at byte 3 and stepping by 4 takes the alpha of each RGBA pixel.
  for (size_t i = 3; i < img.pixels.size(); i += 4) a.push_back(img.pixels.data()[i]);
  return a;
}

TEST(IcoDecoder, AlphaComesFromThePixelsOrElseTheMask) {
  // Mask rows, bottom row first: bottom-left and top-right masked out.
  const Bytes mask = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes file;
    std::vector<uint8_t> alpha;  // top row first
  };
  // Each mask row is padded to 4 bytes. Bottom row 0x80 sets its first pixel's bit, and top row
  // 0x40 sets its second. So, listed top row first, the alphas are 255, 0, 0, 255.
  const Case cases[] = {
      {"alpha present: the mask is ignored", icoFile(argbEntry(0x80, mask)), {0x80, 0x80, 0x80, 0x80}},
      {"alpha present: no mask needed", icoFile(argbEntry(0x80, {})), {0x80, 0x80, 0x80, 0x80}},
      {"alpha all zero: the mask decides", icoFile(argbEntry(0, mask)), {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    LoadResult r = decodeImage(c.file.data(), c.file.size());
    ASSERT_FALSE(r.err) << c.name << ": " << r.err.text();
    EXPECT_EQ(r.format, "ico");
    EXPECT_EQ(alphas(r.image), c.alpha) << c.name;
    EXPECT_EQ(r.image.pixels.data()[0], 0xFF) << c.name;  // bottom row first in the file: white's red
  }
}

TEST(IcoDecoder, BadFilesAreClearErrors) {
  const Bytes mask = {0, 0, 0, 0, 0, 0, 0, 0};
  // This 8-bit entry has a two-colour table and 8 bytes of pixels (two rows of 2 bytes, each
  // padded to 4), so nothing is left for the mask.
  const Bytes pal8 = cat({infoHeader(2, 4, 8, 0, 2), colourTable({0, 0xFFFFFF}), Bytes(8)});
  struct Case {
    const char* name;
    Bytes file;
    std::string error;  // the whole text, or its start when it ends with "..."
  };
  // The argbEntry files below are 86 bytes long: 22 for the header and directory, then a 64-byte
  // entry made of a 40-byte bitmap header, 16 pixel bytes and 8 mask bytes.
  const Case cases[] = {
      {"directory cut", Bytes{0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0}, "ico: file ends inside the icon directory"},
      {"no entries", icoFile(argbEntry(0, mask), 22, 0, 0), "ico: the icon directory is empty"},
      {"offset in directory", icoFile(argbEntry(0, mask), 10),
       "ico: image data at offset 10 overlaps the icon directory"},
      {"size past end", icoFile(argbEntry(0, mask), 22, 500),
       "ico: image data of 500 bytes at offset 22 lies past the end of the file (86 bytes)"},
      {"offset past end", icoFile(argbEntry(0, mask), 5000),
       "ico: image data of 64 bytes at offset 5000 lies past the end of the file (86 bytes)"},
      {"entry shorter than its header", icoFile(argbEntry(0, mask), 22, 20), "ico: file ends inside the bitmap header"},
      {"RLE entry", icoFile(cat({infoHeader(2, 4, 8, 1), colourTable({0}), Bytes(8)})),
       "ico: compressed bitmap entries are not supported"},
      {"negative height", icoFile(cat({infoHeader(2, -4, 32), Bytes(24)})), "ico: bitmap entry with a negative height"},
      {"single row", icoFile(cat({infoHeader(2, 1, 32), Bytes(12)})), "ico: bitmap entry height 1 leaves no rows"},
      {"pixels cut", icoFile(cat({infoHeader(2, 4, 32), Bytes(12)})),
       "ico: pixel data truncated: 2x2 at 32 bits per pixel needs 16 bytes, 12 present"},
      {"mask missing", icoFile(pal8), "ico: entry ends inside the transparency mask (8 bytes needed)"},
      {"mask missing, alpha zero", icoFile(argbEntry(0, {})),
       "ico: entry ends inside the transparency mask (8 bytes needed)"},
      {"corrupt PNG", icoFile(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'}),
       "ico: png: ..."},
  };
  for (const Case& c : cases) {
    LoadResult r = decodeImage(c.file.data(), c.file.size());
    test::expectDecodeError(r, c.error, c.name);
  }
}

}  // namespace
}  // namespace glimm
