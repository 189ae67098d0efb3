// The optional display modes in frames: the checkerboard behind transparent
// pixels, values written on pixels, and the exposure of float images; each
// leaves the frame bit for bit as before while off.
#include <gtest/gtest.h>

#include <cstring>

#include "color/exposure.h"
#include "support/render_reference.h"
#include "viewer/font.h"
#include "viewer/glimmer.h"
#include "viewer/inspector.h"
#include "viewer/overlay.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::press;
using test::setOption;

using test::drawFrameOf;
using test::Lines;
using test::pixelAt;
using test::randomImage;
using test::rasterOf;
using test::setPixel;
using test::solidImage;

// Compares sizes first and then the first width*height*4 bytes of both rasters. This assumes four
// bytes per pixel with no row padding; a size mismatch returns false before memcmp runs.
bool sameBits(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height &&
         std::memcmp(a.pixels.data(), b.pixels.data(), static_cast<size_t>(a.width * a.height * 4)) == 0;
}

// The frame expected with every optional mode off. It is referenceFrame given the viewer's current
// zoom (looked up through zoomIdx), pan and smoothing, at the requested frame size.
Image plainFrame(const Glimmer& g, int64_t w, int64_t h) {
  return referenceFrame(g.nrgba(), zoomLevels[static_cast<size_t>(g.zoomIdx)], g.panX, g.panY, g.smooth, w, h);
}

// The check behind frame pixel (x, y).
uint8_t checkAt(int64_t x, int64_t y) { return (x / 8 + y / 8) % 2 == 0 ? 153 : 102; }

TEST(Checks, TransparentPixelsOverAFixedCheckerboardOnlyWhileOn) {
  // Alphas 255, 0, 128 and 1 side by side; views at several zooms and pans,
  // nearest and smooth.
  Image img = randomImage(4, 3, 11);
  // Overwrites only the alpha byte of each pixel, so column x gets the x-th alpha of the table
  // while the colour bytes keep their random values.
  for (int64_t y = 0; y < 3; ++y)
    for (int64_t x = 0; x < 4; ++x) img.row(y)[x * 4 + 3] = std::array<uint8_t, 4>{255, 0, 128, 1}[x];
  struct Case {
    int64_t zoomIdx;
    double panX, panY;
    bool smooth;
  };
  // The cases mix zoom indices, zero and non-zero pans and both filters, so the composite is
  // checked where pixel squares are whole, shifted and interpolated.
  const Case cases[] = {{2, 0, 0, false}, {5, 0, 0, false}, {5, 3, -5, false}, {6, -30, 7, true}, {1, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoomIdx << " pan " << c.panX << "," << c.panY);
    // The viewer is built on a fresh random image and then handed img, so the alphas set above (or
    // copied at the end of the previous case) are what gets drawn.
    auto g = NewViewer(randomImage(4, 3, 11));
    g->SetPicture(makePicture(std::move(img)));
    g->zoomIdx = c.zoomIdx, g->panX = c.panX, g->panY = c.panY, g->smooth = c.smooth;
    const Image plain = plainFrame(*g, 61, 43);
    // With checks off, the frame must equal the reference bit for bit before any toggling.
    EXPECT_TRUE(sameBits(g->generateImage(61, 43), plain));
    press(*g, toggled<&ViewOptions::checks>);
    const Image f = g->generateImage(61, 43);
    // planFrame gives the rectangle of the frame that the image covers. Only pixels inside it get
    // the checkerboard; the background around it stays as in the plain frame.
    const FramePlan p = planFrame(4, 3, zoomLevels[static_cast<size_t>(c.zoomIdx)], c.panX, c.panY, 61, 43);
    for (int64_t y = 0; y < 43; ++y) {
      for (int64_t x = 0; x < 61; ++x) {
        const Rgba was = pixelAt(plain, x, y);
        Rgba want = was;
        if (x >= p.startOX && x < p.startOX + p.drawW && y >= p.startOY && y < p.startOY + p.drawH) {
          auto over = [&](uint8_t v) {
            // Straight "over" compositing on the check grey, always giving an opaque result: for v
            // = 200, a = 128 and a light check of 153, (200*128 + 153*127)/255 = 176.6, rounded to
            // 177.
            return static_cast<uint8_t>(std::lround((v * was.a + checkAt(x, y) * (255.0 - was.a)) / 255));
          };
          want = {over(was.r), over(was.g), over(was.b), 255};
        }
        ASSERT_EQ(pixelAt(f, x, y), want) << x << "," << y;
      }
    }
    // Toggling back off must restore the exact plain frame, so the mode leaves no trace.
    press(*g, toggled<&ViewOptions::checks>);
    EXPECT_TRUE(sameBits(g->generateImage(61, 43), plain));
    // img was moved into the picture, so it is allocated again (allocateImage returns false on
    // success here). It is then refilled from the viewer's raster, giving the next case the same
    // pixels and alphas.
    img = Image();
    ASSERT_FALSE(allocateImage(img, 4, 3));
    std::memcpy(img.pixels.data(), g->nrgba().pixels.data(), img.pixels.size());
  }
}

// A frame with text drawn where drawValues should put it: each pixel's lines
// centred in its square, enlarged s times, in ink.
void stamp(Image& f, const std::vector<std::string>& lines, int64_t cx0, int64_t cy0, int64_t z, int64_t s,
           uint8_t ink) {
  size_t cols = 0;
  for (const auto& l : lines) cols = std::max(cols, l.size());
  const int64_t w = static_cast<int64_t>(cols) * 6 - 1, h = static_cast<int64_t>(lines.size()) * 9 - 2;
  // Centred in the z-wide square by integer halving: at z = 64 and s = 1, a 35 x 34 block starts
  // 14 right and 15 down from the square's corner. A block wider than the square gets a negative
  // offset and is clipped below.
  const int64_t left = cx0 + (z - w * s) / 2, top = cy0 + (z - h * s) / 2;
  for (size_t li = 0; li < lines.size(); ++li)
    for (size_t ci = 0; ci < lines[li].size(); ++ci) {
      const auto* g = font::glyph(lines[li][ci]);
      // Characters without a glyph leave a blank cell but still advance the column.
      if (!g) continue;
      for (int64_t y = 0; y < 7 * s; ++y)
        for (int64_t x = 0; x < 5 * s; ++x) {
          const int64_t fx = left + static_cast<int64_t>(ci) * 6 * s + x;
          const int64_t fy = top + static_cast<int64_t>(li) * 9 * s + y;
          // Each glyph row holds five bits with the leftmost column in bit 4. Dividing by s
          // repeats each font bit over an s x s block, and pixels outside the frame are dropped.
          if ((*g)[static_cast<size_t>(y / s)] >> (4 - x / s) & 1 && fx >= 0 && fy >= 0 && fx < f.width &&
              fy < f.height) {
            setPixel(f, fx, fy, {ink, ink, ink, 255});
          }
        }
    }
}

TEST(Values, LinesPerDepthAndTheZoomTheyNeed) {
  struct Case {
    const char* name;
    SampleFormat f;
    std::vector<uint8_t> bytes;  // pixel (0, 0)'s samples, or its raster bytes for 8-bit formats
    std::vector<std::string> lines;
    int64_t scaleAt[4];  // at 32x, 64x, 128x, 512x
  };
  const Case cases[] = {
      {"8-bit RGBA", {4, 8, SampleType::U8}, {255, 128, 0, 7}, {"FF 255", "80 128", "00   0", "07   7"}, {0, 1, 3, 4}},
      {"8-bit grey", {1, 8, SampleType::U8}, {9, 9, 9, 255}, {"09   9"}, {0, 1, 3, 4}},
      {"16-bit RGB",
       {3, 16, SampleType::U16},
       {0x32, 0x0A, 0xFF, 0xFF, 1, 0},
       {"0A32  2610", "FFFF 65535", "0001     1"},
       {0, 1, 2, 4}},
      {"half RGBA",
       {4, 16, SampleType::F16},
       {0x66, 0x2E, 0x00, 0xBC, 0x00, 0x7C, 0x01, 0x00},
       {"0.1", "-1", "inf", "6e-08"},
       {0, 0, 1, 4}},
      {"float grey", {1, 32, SampleType::F32}, {0, 0, 0xC0, 0x7F}, {"nan"}, {0, 0, 1, 4}},
      // Signed samples are held offset by half their range: the file's bits in hex, the value with its sign.
      {"8-bit signed grey", {1, 8, SampleType::U8, true}, {0, 0, 0, 255}, {"80 -128"}, {0, 1, 2, 4}},
      {"16-bit signed RGB",
       {3, 16, SampleType::U16, true},
       {0, 0, 0, 0x80, 0xFF, 0x7F},
       {"8000 -32768", "0000      0", "FFFF     -1"},
       {0, 0, 1, 4}},
      {"32-bit signed grey",
       {1, 32, SampleType::U32, true},
       {0xFF, 0xFF, 0xFF, 0xFF},
       {"7FFFFFFF  2147483647"},
       {0, 0, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img = solidImage(1, 1, {});
    ASSERT_FALSE(allocateSamples(img, c.f));
    // Formats that keep a separate sample buffer take the bytes there. Otherwise the bytes go
    // straight into the RGBA raster, which is why the 8-bit cases list four raster bytes.
    std::memcpy(img.samples.stored() ? img.samples.data.data() : img.pixels.data(), c.bytes.data(), c.bytes.size());
    EXPECT_EQ(valueLines(img, 0, 0), c.lines);
    const double zooms[] = {32, 64, 128, 512};
    // A scale of 0 means the zoom is too small for the lines to fit, so nothing is written; larger
    // scales enlarge the glyphs as the zoom grows.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(valueScale(c.f, zooms[i]), c.scaleAt[i]) << zooms[i];
  }
}

TEST(Values, WrittenInsideEachVisiblePixelInInkByLightness) {
  // 3 x 2 pixels: light, dark, transparent white, mid grey, black, yellow.
  const Rgba colours[6] = {{250, 250, 250, 255}, {10, 20, 30, 255}, {255, 255, 255, 0},
                           {128, 128, 128, 255}, {0, 0, 0, 255},    {255, 255, 0, 255}};
  struct Case {
    const char* name;
    int64_t zoomIdx;
    double panX, panY;
    bool checks;
  };
  const Case cases[] = {
      {"64x, clipped at the frame's edges", 8, -30, 10, false},
      {"128x, twice the size", 9, -100, -40, false},
      {"64x over the checkerboard", 8, 5, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img = solidImage(3, 2, {});
    for (int i = 0; i < 6; ++i) setPixel(img, i % 3, i / 3, colours[i]);
    auto g = NewViewer(std::move(img));
    g->zoomIdx = c.zoomIdx, g->panX = c.panX, g->panY = c.panY;
    // With checks on, the frame differs from referenceFrame, so the plain comparison below is made
    // only when checks are off.
    setOption(*g, &ViewOptions::checks, c.checks);
    const Image before = g->generateImage(200, 150);
    if (!c.checks) {
      ASSERT_TRUE(sameBits(before, plainFrame(*g, 200, 150)));
    }
    press(*g, toggled<&ViewOptions::values>);
    const Image f = g->generateImage(200, 150);
    // Turning values off again must bring back the exact earlier frame. That frame is then the
    // canvas on which the expected text is stamped.
    press(*g, toggled<&ViewOptions::values>);
    Image want = g->generateImage(200, 150);
    ASSERT_TRUE(sameBits(want, before));
    // The square size is taken as an integer; these cases use the 64x and 128x levels.
    const auto z = static_cast<int64_t>(zoomLevels[static_cast<size_t>(c.zoomIdx)]);
    const FramePlan p = planFrame(3, 2, static_cast<double>(z), c.panX, c.panY, 200, 150);
    for (int i = 0; i < 6; ++i) {
      const Rgba col = colours[i];
      // Rec. 709 luma scaled by alpha. Yellow (255, 255, 0, 255) gives about 236.6, so black ink;
      // the dark (10, 20, 30) gives about 18.6, so white ink.
      const double luma = (0.2126 * col.r + 0.7152 * col.g + 0.0722 * col.b) * col.a / 255;
      // A transparent pixel shows what is behind: dark, or the checks' mean grey (127.5).
      const uint8_t ink = col.a == 0 || luma < 128 ? 255 : 0;
      // Each image pixel's square starts at the image origin plus its column and row times z. It
      // is stamped with the viewer's own lines and with the scale for its format.
      stamp(want, valueLines(g->nrgba(), i % 3, i / 3), p.ox + (i % 3) * z, p.oy + (i / 3) * z, z,
            valueScale(g->nrgba().samples.format, static_cast<double>(z)), ink);
    }
    // This makes sure some text actually landed in view, so an empty stamp cannot pass the next
    // check.
    EXPECT_FALSE(sameBits(f, before));
    ASSERT_TRUE(sameBits(f, want));
  }
}

TEST(Values, NothingBelowTheZoomThatHoldsThem) {
  auto g = NewViewer(randomImage(40, 30, 5));
  g->zoomIdx = 7;  // 32x: 8-bit values need 64x
  const Image plain = g->generateImage(300, 200);
  press(*g, toggled<&ViewOptions::values>);
  // The toggle still asks for a new frame, but at 32x that frame has the same bits.
  EXPECT_TRUE(rasterOf(*g).dirty());
  EXPECT_TRUE(sameBits(g->generateImage(300, 200), plain));
}

// A 2 x 1 float RGBA image: (0.25, 1, 4, 0.5) and (-1, nan, inf, 2).
Image floatImage(SampleType type) {
  Image img = solidImage(2, 1, {});
  // Half images get 16-bit samples and float images 32-bit, four channels each.
  EXPECT_FALSE(allocateSamples(img, {4, type == SampleType::F16 ? uint8_t{16} : uint8_t{32}, type}));
  const float v[8] = {0.25f, 1, 4, 0.5f, -1, NAN, INFINITY, 2};
  for (int i = 0; i < 8; ++i) {
    // Samples are written as raw bytes in host order: four per value for floats, two per value for
    // halves.
    if (type == SampleType::F32) {
      std::memcpy(img.samples.data.data() + i * 4, &v[i], 4);
    } else {
      const uint16_t halfs[8] = {0x3400, 0x3C00, 0x4400, 0x3800, 0xBC00, 0x7E00, 0x7C00, 0x4000};
      std::memcpy(img.samples.data.data() + i * 2, &halfs[i], 2);
    }
  }
  // Builds the 8-bit raster from the samples at zero stops, so the viewer starts from an exposed
  // raster.
  exposeRaster(img, 0);
  return img;
}

TEST(ViewerExposure, StepsRemakeTheRasterOfFloatImagesWithinTheRange) {
  for (SampleType type : {SampleType::F16, SampleType::F32}) {
    SCOPED_TRACE(type == SampleType::F16 ? "half" : "float");
    auto g = NewViewer(floatImage(type));
    drawFrameOf(*g, 10, 10);
    Lines lines;
    lines.attach(*g);
    const float v[8] = {0.25f, 1, 4, 0.5f, -1, NAN, INFINITY, 2};
    // Each value differs from the previous one by one stop, so each pass needs exactly one press.
    // The five passes send the five lines counted after the loop.
    for (int64_t stops : {-1, -2, -1, 0, 1}) {
      if (stops < g->Options().exposure) press(*g, stopDown);
      if (stops > g->Options().exposure) press(*g, stopUp);
      EXPECT_EQ(g->Options().exposure, stops);
      EXPECT_TRUE(rasterOf(*g).dirty());
      drawFrameOf(*g, 10, 10);
      for (int i = 0; i < 8; ++i) {
        // Alpha (every fourth sample) is not exposed: it is clamped to 1 and scaled, so 0.5 gives
        // lround(127.5) = 128 and 2 gives 255. Colour samples must match exposedByte at the
        // current stops.
        const uint8_t want = i % 4 == 3 ? static_cast<uint8_t>(std::lround(std::min(v[i], 1.0f) * 255))
                                        : exposedByte(v[i], static_cast<int>(stops));
        EXPECT_EQ(g->nrgba().pixels.data()[i], want) << i << " at " << stops;
      }
    }
    EXPECT_EQ(lines.got.size(), 5u);
    // One step up from just below the top reaches maxExposure. The frame is drawn afterwards so
    // the raster is clean before the step that must do nothing.
    setOption(*g, &ViewOptions::exposure, maxExposure - 1);
    press(*g, stopUp);
    drawFrameOf(*g, 10, 10);
    lines.got.clear();
    press(*g, stopUp);  // at the top: nothing
    EXPECT_EQ(g->Options().exposure, maxExposure);
    EXPECT_FALSE(rasterOf(*g).dirty());
    EXPECT_TRUE(lines.got.empty());
    // setOption clamps out-of-range settings, so -100 lands on -maxExposure; a further stop down
    // then marks nothing dirty.
    setOption(*g, &ViewOptions::exposure, -100);
    EXPECT_EQ(g->Options().exposure, -maxExposure);
    drawFrameOf(*g, 10, 10);
    press(*g, stopDown);
    EXPECT_FALSE(rasterOf(*g).dirty());
  }
}

TEST(ViewerExposure, IntegerImagesIgnoreTheStepsAndKeepTheSetting) {
  Image deep = solidImage(2, 1, {1, 2, 3, 255});
  ASSERT_FALSE(allocateSamples(deep, {3, 16, SampleType::U16}));
  // Every sample byte becomes 0x7f, so the samples differ from the raster's (1, 2, 3, 255) and any
  // remake from them would show.
  std::memset(deep.samples.data.data(), 0x7f, deep.samples.data.size());
  auto g = NewViewer(std::move(deep));
  drawFrameOf(*g, 10, 10);
  press(*g, stopUp);
  press(*g, stopDown);
  EXPECT_EQ(g->Options().exposure, 0);
  EXPECT_FALSE(rasterOf(*g).dirty());
  // An exposure set directly is stored, even though the integer image's raster is left as it was.
  setOption(*g, &ViewOptions::exposure, 5);  // carried from a float image: kept for the next one
  EXPECT_EQ(g->Options().exposure, 5);
  EXPECT_EQ(pixelAt(g->nrgba(), 0, 0), (Rgba{1, 2, 3, 255}));
  // An 8-bit image without separate samples also ignores a stop up.
  auto plain = NewViewer(solidImage(2, 1, {1, 2, 3, 255}));
  press(*plain, stopUp);
  EXPECT_EQ(plain->Options().exposure, 0);
}

}  // namespace
}  // namespace glimm
