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

// A second frame reaching past a smaller screen is read by the decoder's
// own LZW, which skips what lies off the screen: what shows is the frame's
// top-left corner as giflib decodes the whole frame on its own.
TEST(Gif, FramePastTheScreenShowsItsCorner) {
  struct Case {
    const char* name;
    int64_t w, h;     // the frame, as its fixture shows it alone
    uint16_t screen;  // square
  };
  const Case cases[] = {
      {"basic", 20, 18, 16},
      {"interlaced_local", 11, 13, 8},          // four passes, the last rows of each skipped
      {"wide11_interlaced_local", 96, 80, 50},  // 11-bit codes
      {"wide10_keep_full_table", 96, 80, 33},   // a full table kept while skipping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> alone = readFile(fixture("gif_tiff/") + c.name + ".gif");
    // Its screen made c.screen square, a 1x1 frame of index 0 first, then its
    // own frame (descriptor to the end of its data) as the second.
    const size_t table = alone[10] & 0x80 ? size_t{3} << ((alone[10] & 7) + 1) : 0;
    size_t at = 13 + table;
    while (alone[at] == 0x21) {  // extensions before the frame
      at += 2;
      while (alone[at]) at += alone[at] + size_t{1};
      ++at;
    }
    std::vector<uint8_t> d(alone.begin(), alone.begin() + static_cast<ptrdiff_t>(13 + table));
    d[6] = d[8] = static_cast<uint8_t>(c.screen);
    d[7] = d[9] = 0;
    for (uint8_t b : {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0}) d.push_back(b);
    d.insert(d.end(), alone.begin() + static_cast<ptrdiff_t>(at), alone.end());
    FrameQuery q;
    q.index = 1;
    LoadResult r = decodeFrame(d.data(), d.size(), q);
    ASSERT_FALSE(r.err) << r.err.text();
    ASSERT_EQ(r.image.width, c.screen);
    const std::vector<uint8_t> want = readFile(fixture("gif_tiff/") + c.name + ".rgba");
    ASSERT_EQ(want.size(), static_cast<size_t>(c.w * c.h * 4));
    for (int64_t y = 0; y < c.screen; ++y)
      for (int64_t x = 0; x < c.screen; ++x) {
        const uint8_t* got = r.image.row(y) + x * 4;
        const uint8_t* expect = want.data() + (y * c.w + x) * 4;
        if (expect[3] == 0) continue;  // transparent there: the first frame shows through
        ASSERT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(expect, expect + 4)) << x << "," << y;
      }
  }
}

// A code size past 11 cannot be decoded: named as such, not as a file cut short.
TEST(Gif, CodeSizePastElevenIsNamed) {
  for (uint8_t size : {12, 13, 255}) {
    std::vector<uint8_t> d = {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0,    0, 0,    0,    0, 255, 255,
                              255, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    size, 2, 0x44, 0x01, 0, 0x3B};
    LoadResult r = decodeImage(d.data(), d.size());
    EXPECT_EQ(r.err.text(), "gif: frame 1 gives an LZW code size of " + std::to_string(size) +
                                ", above the largest GIF allows (11): the file is damaged");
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
