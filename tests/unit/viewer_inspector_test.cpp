// The inspector line and the sample values it is made of: each depth and
// layout as text, floats that read back exactly, the dash form, and when the
// line is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "viewer/glimmer.h"
#include "viewer/inspector.h"
#include "viewer/sample_text.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::press;
using test::setOption;

using test::deepImage;
using test::drawFrameOf;
using test::solidImage;

// The viewer of img drawn in a 100 x 100 frame at 1x, the pointer on pixel (1, 0).
std::shared_ptr<Glimmer> pointedAt(Image img, const std::string& format = "png") {
  // The format string is the file type that starts the image part of the line. An empty one leaves
  // only the size and layout.
  auto g = NewViewer(std::move(img), {format});
  // This gives the frame a size so the 2 x 1 image is centred at (49, 49.5). The pointer at (50.5,
  // 49.7) is then 1.5 pixels in and 0.2 rows down, so it lands on pixel (1, 0), the one deepImage
  // fills.
  drawFrameOf(*g, 100, 100);
  g->MouseIn({{50.5f, 49.7f}});
  EXPECT_TRUE(g->mouseInImg && g->mouseImgX == 1);
  return g;
}

// This is an 8-bit integer layout with a chosen bit count. It is used for the 1-bit and 4-bit grey
// files, whose samples live only in the raster.
constexpr SampleFormat u8(uint8_t channels, uint8_t bits = 8) { return {channels, bits, SampleType::U8}; }

// Integer samples are written in hex at the file's depth (2, 4 or 8 digits) and again in decimal
// in brackets. Float samples are written once as numbers.
TEST(Inspector, ValuesAtTheFileDepthAndWhatTheImageIs) {
  struct Case {
    const char* name;
    std::shared_ptr<Glimmer> g;
    InspectorLine line;
  };
  // The 8-bit cases pass no values, so the raster byte is read and scaled to the file depth: 0x99
  // becomes 9 at 4 bits, and 255 becomes 1 at 1 bit. The halfs 0x2E66, 0xBC00, 0x7C00 and 0x3C00
  // are 0.1, -1, inf and 1.
  const Case cases[] = {
      {"16-bit RGBA",
       pointedAt(deepImage<uint16_t>({4, 16, SampleType::U16}, {0x0A32, 0x3412, 0xFFCD, 0xFFFF})),
       {"16-bit RGBA 0A32 3412 FFCD FFFF (2610 13330 65485 65535)", "png 2x1 RGBA 16-bit integer"}},
      {"10-bit grey",
       pointedAt(deepImage<uint16_t>({1, 10, SampleType::U16}, {1023}), "avif"),
       {"10-bit Grey 03FF (1023)", "avif 2x1 Grey 10-bit integer"}},
      {"12-bit grey and alpha",
       pointedAt(deepImage<uint16_t>({2, 12, SampleType::U16}, {0x800, 0x0FFF}), "jxl"),
       {"12-bit GreyA 0800 0FFF (2048 4095)", "jxl 2x1 GreyA 12-bit integer"}},
      {"32-bit RGB",
       pointedAt(deepImage<uint32_t>({3, 32, SampleType::U32}, {0, 0x80000000u, 0xFFFFFFFFu}), "tiff"),
       {"32-bit RGB 00000000 80000000 FFFFFFFF (0 2147483648 4294967295)", "tiff 2x1 RGB 32-bit integer"}},
      {"8-bit RGB from the raster",
       pointedAt(deepImage<uint8_t>(u8(3), {}, {255, 128, 0, 255})),
       {"8-bit RGB FF 80 00 (255 128 0)", "png 2x1 RGB 8-bit integer"}},
      {"8-bit RGBA: alpha from the raster",
       pointedAt(deepImage<uint8_t>(u8(4), {}, {0, 255, 0, 0})),
       {"8-bit RGBA 00 FF 00 00 (0 255 0 0)", "png 2x1 RGBA 8-bit integer"}},
      {"8-bit grey and alpha",
       pointedAt(deepImage<uint8_t>(u8(2), {}, {7, 7, 7, 200})),
       {"8-bit GreyA 07 C8 (7 200)", "png 2x1 GreyA 8-bit integer"}},
      {"1-bit grey: the file's 1, not 255",
       pointedAt(deepImage<uint8_t>(u8(1, 1), {}, {255, 255, 255, 255})),
       {"1-bit Grey 01 (1)", "png 2x1 Grey 1-bit integer"}},
      {"4-bit grey",
       pointedAt(deepImage<uint8_t>(u8(1, 4), {}, {0x99, 0x99, 0x99, 255})),
       {"4-bit Grey 09 (9)", "png 2x1 Grey 4-bit integer"}},
      {"no description: the raster as RGBA",
       pointedAt(solidImage(2, 1, {1, 2, 3, 4}), ""),
       {"8-bit RGBA 01 02 03 04 (1 2 3 4)", "2x1 RGBA 8-bit integer"}},
      {"half RGBA",
       pointedAt(deepImage<uint16_t>({4, 16, SampleType::F16}, {0x2E66, 0xBC00, 0x7C00, 0x3C00}), "exr"),
       {"16-bit float RGBA 0.1 -1 inf 1", "exr 2x1 RGBA 16-bit float"}},
      {"float RGB",
       pointedAt(deepImage<float>({3, 32, SampleType::F32}, {0.1f, -0.0f, 1e-30f}), "pfm"),
       {"32-bit float RGB 0.1 -0 1e-30", "pfm 2x1 RGB 32-bit float"}},
  };
  // Both parts of the line are checked for each case. The ASSERT stops a case that gets no line at
  // all, before it is dereferenced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto line = inspectorLine(*c.g);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->values, c.line.values);
    EXPECT_EQ(line->image, c.line.image);
  }
}

// With no pixel named, each hex sample becomes one dash per digit and each decimal becomes a
// single dash. The float form has no hex part, so it shows one dash per channel.
TEST(Inspector, DashesWhenNoPixelIsNamedAndNothingOutsideTheImage) {
  auto g = pointedAt(deepImage<uint16_t>({4, 16, SampleType::U16}, {1, 2, 3, 4}));
  g->MouseOut();
  EXPECT_EQ(inspectorLine(*g)->values, "16-bit RGBA ---- ---- ---- ---- (- - - -)");
  // Below 1x no pixel is named, as in the status line.
  g->MouseIn({{50.5f, 49.7f}});
  g->zoomIdx = 1;
  EXPECT_EQ(inspectorLine(*g)->values, "16-bit RGBA ---- ---- ---- ---- (- - - -)");
  auto f = pointedAt(deepImage<float>({3, 32, SampleType::F32}, {1, 2, 3}));
  f->MouseOut();
  EXPECT_EQ(inspectorLine(*f)->values, "32-bit float RGB - - -");
  auto e = pointedAt(solidImage(2, 1, {1, 2, 3, 4}));
  // Column 2 is past the 2-wide image. This gives no line at all, rather than a dashed one.
  e->mouseImgX = 2;
  EXPECT_EQ(inspectorLine(*e), std::nullopt);
}

// The exposure is printed with its sign, and only for float samples at a non-zero value. The
// 16-bit integer case checks that the option is still held even though the text leaves it out.
TEST(Inspector, ExposureShownForFloatImagesWhenNotZero) {
  struct Case {
    SampleFormat f;
    int64_t exposure;
    const char* image;
  };
  const Case cases[] = {
      {{3, 32, SampleType::F32}, 0, "pfm 2x1 RGB 32-bit float"},
      {{3, 32, SampleType::F32}, 3, "pfm 2x1 RGB 32-bit float exposure +3"},
      {{3, 32, SampleType::F32}, -20, "pfm 2x1 RGB 32-bit float exposure -20"},
      {{3, 16, SampleType::U16}, 3, "pfm 2x1 RGB 16-bit integer"},  // kept for the next image, not applied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    // Passing no values leaves every stored sample at zero. Only the format matters to the image
    // part of the line.
    auto g = pointedAt(deepImage<float>(c.f, {}), "pfm");
    setOption(*g, &ViewOptions::exposure, c.exposure);
    EXPECT_EQ(g->Options().exposure, c.exposure);
    EXPECT_EQ(inspectorLine(*g)->image, c.image);
  }
}

// Which frame of how many, and its delay (or, while playing, the rate
// achieved), once a file holds more than one; the planes' layout and
// conversion when the image has planes.
TEST(Inspector, FrameNumberDelayAndPlanes) {
  // A count of 0 gives "frame N" with no total, and a count of 1 gives no frame part. A delay of 0
  // is left out. A non-empty playing text takes the place of the delay.
  struct Case {
    int64_t index, count, delayMs;
    int planes;           // 0: none; else the depth of 4:2:0 planes, BT.709 limited
    const char* playing;  // what playback says
    const char* image;
  };
  const Case cases[] = {
      {0, 1, 0, 0, "", "gif 2x1 RGBA 8-bit integer"},
      {0, 0, 0, 0, "", "gif 2x1 RGBA 8-bit integer"},
      {0, 5, 100, 0, "", "gif 2x1 RGBA 8-bit integer, frame 1 of 5, 100 ms"},
      {4, 5, 0, 0, "", "gif 2x1 RGBA 8-bit integer, frame 5 of 5"},
      {2, 0, 40, 0, "", "gif 2x1 RGBA 8-bit integer, frame 3, 40 ms"},
      {1, 3, 40, 10, "", "gif 2x1 RGBA 8-bit integer, Y'CbCr 4:2:0 10-bit BT.709 limited range, frame 2 of 3, 40 ms"},
      {1, 3, 40, 0, "playing 24.9 fps of 25", "gif 2x1 RGBA 8-bit integer, frame 2 of 3, playing 24.9 fps of 25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    Image img = solidImage(2, 1, {0, 0, 0, 255});
    // A shift of 1 on both axes halves the chroma planes, which the line names 4:2:0. The matrix
    // and range are set so the line names BT.709 limited range.
    if (c.planes) {
      ASSERT_FALSE(allocatePlanes(img, static_cast<uint8_t>(c.planes), 1, 1, false));
      img.planes.matrix = YCbCrMatrix::BT709;
      img.planes.fullRange = false;
    }
    // The view starts on another image. SetPicture then replaces it, so the line must follow the
    // new picture and the frame number, count and delay in its description.
    auto g = pointedAt(solidImage(2, 1, {}), "gif");
    g->SetPicture(makePicture(std::move(img), {"gif", c.index, c.count, c.delayMs}));
    g->SetPlaying(c.playing);
    EXPECT_EQ(inspectorLine(*g)->image, c.image);
  }
}

// Damage the decoder read past ends the image part: its first warning and
// how many more there were.
TEST(Inspector, DamageNamedLast) {
  // A count of 1 reads "1 more warning" and any larger count uses the plural. An empty first
  // warning adds nothing.
  struct Case {
    const char* first;
    uint64_t more;
    const char* image;
  };
  const Case cases[] = {
      {"", 0, "jpeg 2x1 RGBA 8-bit integer"},
      {"1214 extraneous bytes before marker 0xd0", 0,
       "jpeg 2x1 RGBA 8-bit integer, damaged: 1214 extraneous bytes before marker 0xd0"},
      {"bad Huffman code", 1, "jpeg 2x1 RGBA 8-bit integer, damaged: bad Huffman code (and 1 more warning)"},
      {"bad Huffman code", 5000, "jpeg 2x1 RGBA 8-bit integer, damaged: bad Huffman code (and 5000 more warnings)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    Image img = solidImage(2, 1, {0, 0, 0, 255});
    img.meta.damage.first = c.first;
    img.meta.damage.more = c.more;
    EXPECT_EQ(inspectorLine(*pointedAt(std::move(img), "jpeg"))->image, c.image);
  }
}

// While the inspector is off, neither connecting nor moving the pointer sends a line. Turning it
// on sends one line without a status line. Each change after that resends, and turning it off
// sends null.
TEST(Inspector, SentWithTheStatusLineWhileOnAndNullWhenTurnedOff) {
  auto g = pointedAt(solidImage(2, 1, {1, 2, 3, 255}));
  std::vector<std::string> got;  // values, or "off"
  int statusLines = 0;
  g->SetStatusCallback([&](const std::string&) { ++statusLines; });
  g->SetInspectorCallback([&](const InspectorLine* l) { got.push_back(l ? l->values : "off"); });
  EXPECT_TRUE(got.empty());  // off: nothing at connection
  g->MouseMoved({{50.5f, 49.7f}});
  EXPECT_TRUE(got.empty());
  statusLines = 0;
  press(*g, toggled<&ViewOptions::inspector>);
  EXPECT_EQ(got, std::vector<std::string>{"8-bit RGBA 01 02 03 FF (1 2 3 255)"});
  EXPECT_EQ(statusLines, 0);  // the status line is not sent again
  // The pointer at (10, 10) is off the image, so this move and the zoom each send a dashed line.
  // The move after the inspector is turned off sends nothing, which leaves exactly four entries.
  g->MouseMoved({{10, 10}});
  g->ZoomIn();
  press(*g, toggled<&ViewOptions::inspector>);
  g->MouseMoved({{50.5f, 49.7f}});
  EXPECT_EQ(got, (std::vector<std::string>{"8-bit RGBA 01 02 03 FF (1 2 3 255)", "8-bit RGBA -- -- -- -- (- - - -)",
                                           "8-bit RGBA -- -- -- -- (- - - -)", "off"}));
  // Set on before connecting, as the shell does: sent at connection.
  setOption(*g, &ViewOptions::inspector, true);
  g->SetInspectorCallback([&](const InspectorLine* l) { got.push_back(l ? l->image : "off"); });
  EXPECT_EQ(got.back(), "png 2x1 RGBA 8-bit integer");
}

// The note ends the image part, whatever the part says before it; setting
// it sends the line while the inspector is on, and only then.
TEST(Inspector, TheNoteEndsTheLine) {
  auto g = pointedAt(solidImage(2, 1, {1, 2, 3, 255}));
  std::vector<std::string> got;
  g->SetInspectorCallback([&](const InspectorLine* l) { got.push_back(l ? l->image : "off"); });
  // Setting the note while the inspector is off sends nothing. The note is still kept and appears
  // once the inspector is turned on.
  g->SetNote("watching");
  EXPECT_TRUE(got.empty());
  setOption(*g, &ViewOptions::inspector, true);
  EXPECT_EQ(got.back(), "png 2x1 RGBA 8-bit integer | watching");
  // Keeping a reference adds its own part before the note. Setting a new note while on resends the
  // whole image part.
  g->SetReference(makePicture(solidImage(2, 1, {1, 2, 4, 255})));
  g->SetNote("reloaded 14:02:33 (#3)");
  EXPECT_EQ(got.back(), "png 2x1 RGBA 8-bit integer | reference kept | reloaded 14:02:33 (#3)");
  // In difference mode the image part is replaced by the mode and its scale, and the note is still
  // joined last.
  press(*g, nextDifference);
  EXPECT_EQ(got.back(), "difference x1 | reloaded 14:02:33 (#3)");
  // An empty note drops both the note and its " | " separator.
  g->SetNote("");
  EXPECT_EQ(got.back(), "difference x1");
}

// Every half reads back as itself from at most five significant digits, and
// no shorter text would.
TEST(SampleText, EveryHalfReadsBackAsItself) {
  const struct {
    uint16_t bits;
    const char* text;
  } named[] = {{0x3C00, "1"},         {0x2E66, "0.1"},    {0x8000, "-0"},   {0x0000, "0"},    {0x7BFF, "65504"},
               {0x0001, "6e-08"},     {0x3555, "0.3333"}, {0x7C00, "inf"},  {0xFC00, "-inf"}, {0x7E00, "nan"},
               {0x0400, "6.104e-05"}, {0x4248, "3.14"},   {0x6400, "1024"}, {0x7A00, "49152"}};
  // The loop below goes through all 65536 bit patterns and skips the ones that are not finite.
  for (const auto& n : named) EXPECT_EQ(halfText(n.bits), n.text) << std::hex << n.bits;
  for (uint32_t h = 0; h < 0x10000; ++h) {
    const auto bits = static_cast<uint16_t>(h);
    const float v = halfToFloat(bits);
    if (!std::isfinite(v)) continue;
    const std::string t = halfText(bits);
    // Parsing the text must land nearer to this half than to either neighbouring pattern.
    const double back = std::strtod(t.c_str(), nullptr);
    // Nearer to this half than to its neighbours in magnitude (a tie goes to
    // the even pattern, as rounding does).
    const double here = std::fabs(back - v);
    // A neighbour counts as no nearer when it is not finite, or is strictly farther away. An exact
    // tie is allowed only when this half's pattern is even.
    auto notNearer = [&](uint32_t n) {
      const float nv = halfToFloat(static_cast<uint16_t>(n));
      const double there = std::fabs(back - nv);
      return !std::isfinite(nv) || here < there || (here == there && (h & 1) == 0);
    };
    // For +0 and -0, the pattern below is not the next smaller magnitude of the same sign, so only
    // the pattern above is compared.
    if ((h & 0x7FFF) != 0) {
      ASSERT_TRUE(notNearer(h - 1)) << std::hex << h << " reads " << t;
    }
    ASSERT_TRUE(notNearer(h + 1)) << std::hex << h << " reads " << t;
    // Only the part before the exponent is counted, skipping the sign, the point and leading
    // zeros. So "6.104e-05" has 4 significant digits and "0.3333" has 4.
    std::string digits = t.substr(0, t.find('e'));
    size_t sig = 0;
    bool lead = true;
    for (char c : digits) {
      if (c < '0' || c > '9') continue;
      if (lead && c == '0') continue;
      lead = false;
      ++sig;
    }
    ASSERT_LE(sig, 5u) << t;
  }
}

// The random loop only checks that the text reads back as the same float. Since -0 == 0, the sign
// of zero is covered by the named "-0" case alone.
TEST(SampleText, FloatsReadBackAsThemselvesInTheShortestForm) {
  const struct {
    float v;
    const char* text;
  } named[] = {{0.1f, "0.1"},     {1.0f / 3, "0.33333334"},         {-0.0f, "-0"},    {16777216.0f, "16777216"},
               {1e-45f, "1e-45"}, {3.4028235e38f, "3.4028235e+38"}, {1e10f, "1e+10"}, {INFINITY, "inf"},
               {NAN, "nan"}};
  for (const auto& n : named) EXPECT_EQ(floatText(n.v), n.text);
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t bits = rng();
    float v;
    // The random 32-bit pattern is reinterpreted as a float. Infinities and NaNs are then skipped.
    std::memcpy(&v, &bits, 4);
    if (!std::isfinite(v)) continue;
    const std::string t = floatText(v);
    ASSERT_EQ(std::strtof(t.c_str(), nullptr), v) << t;
  }
}

}  // namespace
}  // namespace glimm
