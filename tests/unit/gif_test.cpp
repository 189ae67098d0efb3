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

// Fixtures and expected pixels: tests/fixtures/gif_tiff/make.py (checked
// against PIL where PIL shows the first frame the same way).
TEST(Gif, FirstFrameOnTheLogicalScreen) {
  struct Case {
    const char* name;
    int64_t w, h;
  };
  const Case cases[] = {
      {"basic", 20, 18},
      {"animated", 20, 18},                 // the second frame is never drawn
      {"transparent_offset", 20, 18},       // 9x7 frame at (5, 4) after other extensions; index 3 transparent
      {"interlaced_local", 11, 13},         // GIF87a, four passes, local table over the global one
      {"outside_screen", 22, 21},           // 8x9 frame at (14, 12) on a 20x18 screen: the output grows
      {"transparent_past_table", 6, 5},     // transparent index 7 with a 4-colour table
      {"no_table", 20, 18},                 // no colour table at all: each index as that grey, as PIL shows it
      {"wide9", 96, 80},                    // LZW minimum code size 9, codes widening to 12 bits, full tables cleared
      {"wide10_keep_full_table", 96, 80},   // a full table kept, not cleared
      {"wide11_interlaced_local", 96, 80},  // code size 11, interlaced, local table
  };
  for (const Case& c : cases) {
    std::string base = fixture("gif_tiff/") + c.name;
    LoadResult r = loadImage(base + ".gif");
    ASSERT_FALSE(r.err) << c.name << ": " << r.err.text();
    EXPECT_EQ(r.format, "gif");
    EXPECT_TRUE(pixelsEqual(r.image, c.w, c.h, base + ".rgba")) << c.name;
  }
}

TEST(Gif, BrokenFilesAreErrors) {
  const std::vector<uint8_t> good = readFile(fixture("gif_tiff/transparent_offset.gif"));
  ASSERT_GT(good.size(), 150u);
  auto cut = [&](size_t keep) {
    return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(keep));
  };
  const size_t imageData = good.size() - 50;  // inside the frame's LZW data
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"signature only", cut(6), "gif: unexpected end of data"},
      {"cut in the colour table", cut(40), "gif: unexpected end of data"},
      {"cut in the extensions", cut(13 + 48 + 8), "gif: unexpected end of data"},
      {"cut in the image data", cut(imageData), "gif: unexpected end of data"},
      {"cut before the block terminator", cut(good.size() - 2), "gif: unexpected end of data"},
      {"index past the colour table", readFile(fixture("gif_tiff/pixel_past_table.gif")),
       "gif: invalid pixel value 6 for a color table of 4"},
      {"no image before the trailer", readFile(fixture("gif_tiff/no_image.gif")), "gif: no image in file"},
  };
  for (const Case& c : cases) {
    LoadResult r = decodeImage(c.data.data(), c.data.size());
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_EQ(r.err.text(), c.text) << c.what;
    EXPECT_EQ(r.format, "") << c.what;
  }
}

// Frames whose codes are wider than giflib takes are read by the decoder's
// own LZW, which reports faults as giflib does.
TEST(Gif, BrokenWideCodeFramesAreErrors) {
  const std::vector<uint8_t> good = readFile(fixture("gif_tiff/wide9.gif"));
  const size_t data = 13 + 256 * 3 + 10 + 2;  // header, global table, descriptor, code size, block size
  ASSERT_EQ(good[data - 2], 9);
  ASSERT_EQ(good[data], 0x00);  // the clear code, 512 in 10 bits
  // The clear code, then `code` as the first real one.
  auto firstCode = [&](unsigned code) {
    std::vector<uint8_t> d = good;
    d[data + 1] = static_cast<uint8_t>(0x02 | (code & 0x3F) << 2);
    d[data + 2] = static_cast<uint8_t>((d[data + 2] & 0xF0) | code >> 6);
    return d;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"cut in the image data", std::vector<uint8_t>(good.begin(), good.begin() + 4000), "gif: unexpected end of data"},
      {"a code not yet in the table", firstCode(1000), "gif: image is defective, decoding aborted"},
      {"the end code before the last pixel", firstCode(513), "gif: image EOF detected before image complete"},
      {"an index past the table", firstCode(300), "gif: invalid pixel value 300 for a color table of 256"},
  };
  for (const Case& c : cases) {
    LoadResult r = decodeImage(c.data.data(), c.data.size());
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_EQ(r.err.text(), c.text) << c.what;
  }
}

// The first frame is complete before the trailer: a file cut after it still opens.
TEST(Gif, MissingTrailerAfterTheFirstFrameIsAccepted) {
  std::vector<uint8_t> d = readFile(fixture("gif_tiff/basic.gif"));
  d.pop_back();
  LoadResult r = decodeImage(d.data(), d.size());
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_TRUE(pixelsEqual(r.image, 20, 18, fixture("gif_tiff/basic.rgba")));
}

TEST(Gif, ImpossibleScreenIsRefusedBeforeDecoding) {
  std::vector<uint8_t> d = readFile(fixture("gif_tiff/basic.gif"));
  d[6] = d[7] = d[8] = d[9] = 0xFF;  // logical screen 65535x65535
  test::ScopedMemoryLimit limit(100 << 20);
  LoadResult r = decodeImage(d.data(), d.size());
  EXPECT_EQ(r.err.text(), "gif: image too large: 65535x65535 pixels need 17179344900 bytes, 104857600 bytes available");
}

}  // namespace
}  // namespace glimm
