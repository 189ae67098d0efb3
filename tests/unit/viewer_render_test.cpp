// Frames: placement of the scaled image, the two sampling paths, and the fast
// kernels checked bit for bit against the literal per-pixel formulas.
#include <gtest/gtest.h>

#include <cstring>

#include "support/render_reference.h"
#include "viewer/glimmer.h"
#include "viewer/render.h"
#include "viewer/render_fast.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::pixelAt;
using test::randomImage;
using test::setPixel;
using test::solidImage;

// The colour the placement test expects on every frame pixel the image does not cover.
constexpr Rgba bgColour = {40, 40, 40, 255};
constexpr Rgba red = {200, 10, 10, 255};

// Compares sizes first, then the first width × height × 4 bytes, so pixels are taken as packed
// rows of four bytes each; two empty frames of equal size count as equal without reading pixel
// data.
bool sameBits(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return false;
  if (a.width == 0 || a.height == 0) return true;
  return std::memcmp(a.pixels.data(), b.pixels.data(), static_cast<size_t>(a.width * a.height * 4)) == 0;
}

// With no image the frame is still the requested size but fully transparent, and widgetW, widgetH
// and natX keep whatever they held before the call.
TEST(Frame, ViewerWithoutImageIsTransparentAndRecordsNothing) {
  auto g = std::make_shared<Glimmer>();
  g->widgetW = 7;
  g->natX = 1.5;
  const Image f = g->generateImage(5, 3);
  ASSERT_EQ(f.width, 5);
  ASSERT_EQ(f.height, 3);
  for (int64_t y = 0; y < 3; ++y)
    for (int64_t x = 0; x < 5; ++x) EXPECT_EQ(pixelAt(f, x, y), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(g->widgetW, 7);
  EXPECT_EQ(g->widgetH, 0);
  EXPECT_EQ(g->natX, 1.5);
}

// A real frame first sets the geometry; the 0 x 0 request must then zero it again.
TEST(Frame, EmptyRequestGivesEmptyFrameAndZeroGeometry) {
  auto g = NewViewer(solidImage(10, 10, red));
  g->generateImage(100, 80);
  const Image f = g->generateImage(0, 0);
  EXPECT_EQ(f.width, 0);
  EXPECT_EQ(f.height, 0);
  EXPECT_EQ(g->widgetW, 0);
  EXPECT_EQ(g->widgetH, 0);
  EXPECT_EQ(g->natX, 0);
  EXPECT_EQ(g->natY, 0);
}

// Where the image lands along one axis: the frame columns it covers, for a
// solid image in a frame of `frame` columns. Checked along x and, with the
// sizes swapped, along y.
TEST(Frame, PlacementTruncatesTowardZeroAndClipsToTheFrame) {
  // nat is the expected centring offset along the tested axis; first and last are the frame
  // columns the image covers once the origin nat + pan is truncated toward zero.
  struct Case {
    const char* name;
    int64_t frame, img, zoomIdx;
    double pan;
    double nat;
    int64_t first, last;  // covered span; first > last: background only
  };
  // Worked rows: (801 - 400) / 2 = 200.5 truncates to 200, covering 200..599; (100 - 50) / 2 = 25
  // with pan -14.3 gives 10.7, so 10..59; 7 × 0.25 = 1.75 wide gives nat (10 - 1.75) / 2 = 4.125,
  // so only column 4; 25 - 75 = -50 covers -50..-1, nothing; 25 - 74 = -49 covers -49..0, just
  // column 0; 80 at 2x is 160 wide, so nat stays 0 rather than going negative.
  const Case cases[] = {
      {"odd frame centres on a half", 801, 400, 2, 0, 200.5, 200, 599},
      {"-0.7 truncates to 0, not -1", 100, 100, 2, -0.7, 0, 0, 99},
      {"10.7 truncates to 10", 100, 50, 2, -14.3, 25, 10, 59},
      {"-10.5 truncates to -10", 100, 100, 2, -10.5, 0, 0, 89},
      {"as wide as the frame starts at 0", 100, 50, 3, 0, 0, 0, 99},
      {"wider runs off the right edge", 100, 80, 3, 0, 0, 0, 99},
      {"7 pixels at 1/4x is 1 pixel", 10, 7, 0, 0, 4.125, 4, 4},
      {"panned out to the left", 100, 50, 2, -75, 25, 1, 0},
      {"panned out to the right", 100, 50, 2, 75, 25, 1, 0},
      {"just touching the left edge", 100, 50, 2, -74, 25, 0, 0},
  };
  for (const Case& c : cases) {
    for (bool vertical : {false, true}) {
      for (bool smooth : {false, true}) {
        SCOPED_TRACE(::testing::Message() << c.name << (vertical ? " (y)" : " (x)") << (smooth ? " smooth" : ""));
        // The other axis is 8 image pixels against a frame 1 pixel deep, so each case checks one
        // line of the frame; swapping sizes runs the same numbers along y.
        auto g = vertical ? NewViewer(solidImage(8, c.img, red)) : NewViewer(solidImage(c.img, 8, red));
        g->zoomIdx = c.zoomIdx;
        g->smooth = smooth;
        (vertical ? g->panY : g->panX) = c.pan;
        const Image f = vertical ? g->generateImage(1, c.frame) : g->generateImage(c.frame, 1);
        EXPECT_EQ(vertical ? g->natY : g->natX, c.nat);
        for (int64_t i = 0; i < c.frame; ++i) {
          const Rgba want = i >= c.first && i <= c.last ? red : bgColour;
          ASSERT_EQ(vertical ? pixelAt(f, 0, i) : pixelAt(f, i, 0), want) << "at " << i;
        }
      }
    }
  }
}

// 640 in 800 centres at (800 - 640) / 2 = 80 and 480 in 600 at 60; at 2x the image is 1280 x 960,
// larger than the frame on both axes, so both offsets drop to 0.
TEST(Frame, RecordsFrameSizeAndCentring) {
  auto g = NewViewer(solidImage(640, 480, red));
  g->generateImage(800, 600);
  EXPECT_EQ(g->widgetW, 800);
  EXPECT_EQ(g->widgetH, 600);
  EXPECT_EQ(g->natX, 80);
  EXPECT_EQ(g->natY, 60);
  g->zoomIdx = 3;
  g->generateImage(801, 600);
  EXPECT_EQ(g->widgetW, 801);
  EXPECT_EQ(g->natX, 0);
  EXPECT_EQ(g->natY, 0);
}

// Frames exactly the scaled image's size, so frame pixel (x, y) maps simply.
Image exactFrame(const Image& src, int64_t zoomIdx, bool smooth) {
  // The viewer takes over the image it is given, so a copy is handed over and src stays readable
  // for the expected values.
  Image copy;
  EXPECT_FALSE(allocateImage(copy, src.width, src.height));
  std::memcpy(copy.pixels.data(), src.pixels.data(), src.pixels.size());
  auto g = NewViewer(std::move(copy));
  g->zoomIdx = zoomIdx;
  g->smooth = smooth;
  const double z = zoomLevels[static_cast<size_t>(zoomIdx)];
  // The frame is the scaled size, truncated, e.g. 16 x 12 at 1/4x gives 4 x 3, so both centring
  // offsets are zero and frame pixel x maps to source x / z.
  return g->generateImage(static_cast<int64_t>(static_cast<double>(src.width) * z),
                          static_cast<int64_t>(static_cast<double>(src.height) * z));
}

Rgba sourceAt(const Image& img, int64_t x, int64_t y) {
  const uint8_t* p = img.row(y) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Truncated mean of the 2 x 2 block with top-left (x, y), per channel.
Rgba blockMean(const Image& img, int64_t x, int64_t y) {
  uint8_t c[4];
  for (int i = 0; i < 4; ++i) {
    const int sum = img.row(y)[x * 4 + i] + img.row(y)[(x + 1) * 4 + i] + img.row(y + 1)[x * 4 + i] +
                    img.row(y + 1)[(x + 1) * 4 + i];
    // The sum of four bytes fits an int; integer division truncates, e.g. 0 + 0 + 255 + 255 = 510
    // gives 127.
    c[i] = static_cast<uint8_t>(sum / 4);
  }
  return {c[0], c[1], c[2], c[3]};
}

TEST(Frame, SamplingAtTheExactFactors) {
  const Image img = randomImage(16, 12, 7);
  {
    SCOPED_TRACE("1/2x bilinear: truncated mean of each 2 x 2 block");
    const Image f = exactFrame(img, 1, true);
    for (int64_t y = 0; y < f.height; ++y)
      for (int64_t x = 0; x < f.width; ++x) ASSERT_EQ(pixelAt(f, x, y), blockMean(img, 2 * x, 2 * y));
  }
  {
    SCOPED_TRACE("1/4x nearest: top-left of each 4 x 4 block");
    const Image f = exactFrame(img, 0, false);
    for (int64_t y = 0; y < f.height; ++y)
      for (int64_t x = 0; x < f.width; ++x) ASSERT_EQ(pixelAt(f, x, y), sourceAt(img, 4 * x, 4 * y));
  }
  {
    // At 1/4x a frame pixel's centre falls between source pixels 1 and 2 of its 4 x 4 block, which
    // is why the middle 2 x 2 is averaged.
    SCOPED_TRACE("1/4x bilinear: truncated mean of the middle 2 x 2");
    const Image f = exactFrame(img, 0, true);
    for (int64_t y = 0; y < f.height; ++y)
      for (int64_t x = 0; x < f.width; ++x) ASSERT_EQ(pixelAt(f, x, y), blockMean(img, 4 * x + 1, 4 * y + 1));
  }
  {
    SCOPED_TRACE("2x nearest: 2 x 2 squares");
    const Image f = exactFrame(img, 3, false);
    for (int64_t y = 0; y < f.height; ++y)
      for (int64_t x = 0; x < f.width; ++x) ASSERT_EQ(pixelAt(f, x, y), sourceAt(img, x / 2, y / 2));
  }
  {
    SCOPED_TRACE("1x: bilinear equals nearest equals the source");
    const Image n = exactFrame(img, 2, false), b = exactFrame(img, 2, true);
    EXPECT_TRUE(sameBits(n, b));
    for (int64_t y = 0; y < n.height; ++y)
      for (int64_t x = 0; x < n.width; ++x) ASSERT_EQ(pixelAt(n, x, y), sourceAt(img, x, y));
  }
}

TEST(Frame, HalfOfZeroAnd255TruncatesTo127) {
  Image img = solidImage(2, 2, {0, 0, 0, 255});
  setPixel(img, 1, 0, {255, 255, 255, 255});
  setPixel(img, 1, 1, {255, 255, 255, 255});
  // The 2 x 2 image at 1/2x gives one pixel: colour (0 + 0 + 255 + 255) / 4 = 127.5 truncates to
  // 127; alpha stays 255.
  const Image f = exactFrame(img, 1, true);
  EXPECT_EQ(pixelAt(f, 0, 0), (Rgba{127, 127, 127, 255}));
}

TEST(Frame, BilinearRepeatsBordersAndKeepsAlphaUnweighted) {
  // A 2 x 2 image at 8x: the outer half-pixel ring repeats the corners exactly;
  // the background never mixes in, and colour is not weighted by alpha.
  Image img = solidImage(2, 2, {10, 20, 30, 128});
  setPixel(img, 1, 0, {250, 0, 0, 0});
  setPixel(img, 0, 1, {0, 250, 0, 255});
  setPixel(img, 1, 1, {0, 0, 250, 255});
  // Index 5 is 8x, so the 2 x 2 image fills a 16 x 16 frame; frame centres within the outer half
  // source pixel, four frame pixels deep, sit beyond the corner centres and clamp to them.
  const Image f = exactFrame(img, 5, true);
  ASSERT_EQ(f.width, 16);
  for (int64_t y : {0, 1, 2, 3})
    for (int64_t x : {0, 1, 2, 3}) ASSERT_EQ(pixelAt(f, x, y), (Rgba{10, 20, 30, 128}));
  EXPECT_EQ(pixelAt(f, 15, 0), (Rgba{250, 0, 0, 0}));
  EXPECT_EQ(pixelAt(f, 0, 15), (Rgba{0, 250, 0, 255}));
  EXPECT_EQ(pixelAt(f, 15, 15), (Rgba{0, 0, 250, 255}));
  // Between the two top pixels: (10 + 250) / 2 etc., alpha blended on its own.
  const Rgba mid = bilinearSample(img, 0.5, 0, 2, 2);
  // Halfway between (10, 20, 30, 128) and (250, 0, 0, 0): 130, 10, 15 and alpha 64, the colour of
  // the alpha-0 pixel counting fully.
  EXPECT_EQ(mid, (Rgba{130, 10, 15, 64}));
}

TEST(Frame, BilinearSampleClampsFromTheUnclampedNeighbour) {
  Image img = randomImage(3, 2, 11);
  // -0.25 floors to -1: x0 = x1 = 0, so column 0 exactly whatever fx is.
  EXPECT_EQ(bilinearSample(img, -0.25, 0, 3, 2), sourceAt(img, 0, 0));
  // 2.75 floors to 2 and 1.5 to 1; the right and lower neighbours 3 and 2 clamp back onto them, so
  // the pixel (2, 1) is returned unmixed.
  EXPECT_EQ(bilinearSample(img, 2.75, 1.5, 3, 2), sourceAt(img, 2, 1));
  EXPECT_EQ(bilinearSample(img, -7, 9, 3, 2), sourceAt(img, 0, 1));
  EXPECT_EQ(clampInt(-3, 0, 5), 0);
  EXPECT_EQ(clampInt(9, 0, 5), 5);
  EXPECT_EQ(clampInt(4, 0, 5), 4);
  // Corners of 0 and 255 taken halfway give 127.5 unrounded; truncation to a byte happens outside
  // lerpF.
  EXPECT_EQ(lerpF(0, 255, 0, 255, 0.5, 0.5), 127.5);
}

TEST(Renderer, OneRasterCoversTheWidgetAndRegeneratesOnRefresh) {
  auto g = NewViewer(solidImage(10, 10, red));
  EXPECT_EQ(g->MinSize(), (tk::Size{400, 300}));
  tk::WidgetRenderer* r = g->renderer();
  ASSERT_EQ(r->Objects().size(), 1u);
  // The viewer's raster must be the renderer's single object.
  tk::Raster& raster = test::rasterOf(*g);
  EXPECT_EQ(r->Objects()[0], &raster);
  g->Resize({640, 480});
  EXPECT_EQ(raster.size(), (tk::Size{640, 480}));
  EXPECT_EQ(raster.position(), (tk::Position{0, 0}));
  ASSERT_TRUE(raster.update(640, 480));
  EXPECT_EQ(raster.frame().width, 640);
  EXPECT_EQ(g->widgetW, 640);
  // A 10 x 10 image centred in 640 x 480 starts at (315, 235), so this is its top-left pixel.
  EXPECT_EQ(pixelAt(raster.frame(), 315, 235), red);
  // update returns true only when a new frame was generated; nothing changed since, so none is
  // made until Refresh marks the raster dirty again.
  EXPECT_FALSE(raster.update(640, 480));
  g->Refresh();
  EXPECT_TRUE(raster.update(640, 480));
}

// The fast frames against the literal formulas over images of many shapes
// (random bytes, alpha included), zooms, pans and odd frame sizes.
TEST(Frame, FastFramesMatchTheLiteralFormulasBitForBit) {
  struct Shape {
    int64_t w, h;
  };
  const Shape images[] = {{1, 1}, {2, 3}, {7, 7}, {13, 5}, {64, 48}, {301, 17}};
  const Shape frames[] = {{1, 1}, {37, 23}, {129, 71}, {250, 3}};
  const int64_t zoomIdxs[] = {0, 1, 2, 3, 4, 7, 13};
  // The portable kernel is always checked; the best one for this machine is added only when it
  // differs.
  std::vector<Isa> isas = {Isa::portable};
  if (bestIsa() != Isa::portable) isas.push_back(bestIsa());
  uint32_t seed = 1;
  for (const Shape& is : images) {
    auto g = NewViewer(randomImage(is.w, is.h, seed++));
    for (int64_t zi : zoomIdxs) {
      const double z = zoomLevels[static_cast<size_t>(zi)];
      const double nw = static_cast<double>(is.w) * z, nh = static_cast<double>(is.h) * z;
      for (const Shape& fs : frames) {
        const auto fw = static_cast<double>(fs.w), fh = static_cast<double>(fs.h);
        const std::pair<double, double> pans[] = {
            {0, 0},
            {-0.7, 10.7},
            {-10.5, -3.25},
            {37.5, -61.5},
            {-(nw - fw) / 2 - 0.3, -(nh - fh) / 2 + 0.6},  // middles aligned
            {-(nw - fw) - 2, -(nh - fh) - 1.5},            // bottom-right corner, just past it
        };
        for (auto [px, py] : pans) {
          for (bool smooth : {false, true}) {
            SCOPED_TRACE(::testing::Message() << is.w << "x" << is.h << " zoom " << z << " frame " << fs.w << "x"
                                              << fs.h << " pan " << px << "," << py << (smooth ? " smooth" : ""));
            g->zoomIdx = zi;
            g->panX = px;
            g->panY = py;
            g->smooth = smooth;
            // Both the viewer's own frame and each kernel run on the same plan must match this
            // per-pixel reference.
            const Image want = referenceFrame(g->nrgba(), z, px, py, smooth, fs.w, fs.h);
            ASSERT_TRUE(sameBits(g->generateImage(fs.w, fs.h), want));
            const FramePlan plan = planFrame(is.w, is.h, z, px, py, fs.w, fs.h);
            for (Isa isa : isas) {
              // A fresh frame per kernel, so bytes left by an earlier kernel cannot hide a
              // mismatch.
              Image got = newFrame(fs.w, fs.h);
              drawFrame(g->nrgba(), plan, smooth, got, isa);
              ASSERT_TRUE(sameBits(got, want)) << "kernel " << static_cast<int>(isa);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace glimm
