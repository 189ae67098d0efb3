// Pointer readout and wheel zoom: mapping hover positions to pixels, and the
// wheel's direction and bounds.
#include <gtest/gtest.h>

#include "viewer/glimmer.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::drawFrameOf;
using test::Lines;
using test::rasterOf;
using test::solidImage;

// Each case starts from a fresh 640 x 480 opaque grey viewer. Drawn at 1x in an 800 x 600 frame,
// the image spans (80, 60) to (720, 540).
std::shared_ptr<Glimmer> viewer640() { return NewViewer(solidImage(640, 480, {9, 9, 9, 255})); }

TEST(Pointer, HoverMapsToThePixelDrawnUnderThePointer) {
  struct Case {
    const char* name;
    int64_t zoomIdx;
    double panX;
    float x, y;
    bool in;
    int64_t px, py;  // mapped pixel (the previous one, (3, 4), when outside)
    int64_t lastX, lastY;
  };
  // At 1x a position maps by subtracting (80, 60) and flooring: (99.7, 80.2) gives (19, 20), while
  // lastMouse keeps the truncated (99, 80). 79.5 floors to 79, left of the image, so the pixel
  // stays (3, 4). At 1/4x the image sits at (320, 240), so (321, 241) is one frame pixel in, which
  // is four image pixels.
  const Case cases[] = {
      {"1x inside", 2, 0, 90, 80, true, 10, 20, 90, 80},
      {"1x top-left edge belongs to the image", 2, 0, 80, 60, true, 0, 0, 80, 60},
      {"1x bottom-right pixel", 2, 0, 719, 539, true, 639, 479, 719, 539},
      {"1x fractional position", 2, 0, 99.7f, 80.2f, true, 19, 20, 99, 80},
      {"1x half a unit left of the image", 2, 0, 79.5f, 60, false, 3, 4, 79, 60},
      {"1x right edge does not belong", 2, 0, 720, 60, false, 3, 4, 720, 60},
      {"2x", 3, 0, 21, 41, true, 10, 20, 21, 41},
      {"2x panned left by 50", 3, -50, 21, 41, true, 35, 20, 21, 41},
      {"1/4x is mapped too", 0, 0, 321, 241, true, 4, 4, 321, 241},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = viewer640();
    g->zoomIdx = c.zoomIdx;
    drawFrameOf(*g, 800, 600);
    // The pan is set after the frame is drawn and still moves the mapping: at 2x, a pan of -50
    // frame pixels shifts by 25 image pixels, turning 10 into 35.
    g->panX = c.panX;
    // Seeds the pixel so the outside cases can prove it is left untouched.
    g->mouseImgX = 3;
    g->mouseImgY = 4;
    g->MouseIn({{c.x, c.y}});
    EXPECT_EQ(g->mouseInImg, c.in);
    EXPECT_EQ(g->mouseImgX, c.px);
    EXPECT_EQ(g->mouseImgY, c.py);
    EXPECT_EQ(g->lastMouseX, c.lastX);
    EXPECT_EQ(g->lastMouseY, c.lastY);
  }
}

TEST(Pointer, HoverSendsALineButNeverAsksForAFrame) {
  auto g = viewer640();
  drawFrameOf(*g, 800, 600);
  Lines lines;
  lines.attach(*g);
  g->MouseIn({{90, 80}});
  g->MouseMoved({{91, 80}});
  g->MouseOut();
  g->MouseMoved({{91, 80}});
  // MouseIn, each MouseMoved and MouseOut send one line each. The readout's row counts from the
  // bottom: pixel row 20 of a 480-high image shows as 479 - 20 = 459.
  ASSERT_EQ(lines.got.size(), 4u);
  EXPECT_NE(lines.got[1].find("[11,459]"), std::string::npos);
  EXPECT_NE(lines.got[2].find("[-, -]"), std::string::npos);  // MouseOut: dash form
  EXPECT_EQ(lines.got[3], lines.got[1]);                      // back on the same pixel
  // None of those calls asks for a new frame.
  EXPECT_FALSE(rasterOf(*g).dirty());
}

TEST(Pointer, ADragPansOneToOneAndTheReadoutStaysOnThePixel) {
  struct Case {
    const char* name;
    int64_t zoomIdx;
    std::vector<std::pair<float, float>> steps;
    double panX, panY;
  };
  const Case cases[] = {
      {"1x", 2, {{30, -10}, {0.5f, 0.25f}, {-100, 40}}, -69.5, 30.25},
      {"8x: frame pixels, not image pixels", 5, {{7, 3}}, 7, 3},
      {"1/4x, far past the edges: no bounds", 0, {{5000, -7000}}, 5000, -7000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = viewer640();
    g->zoomIdx = c.zoomIdx;
    drawFrameOf(*g, 800, 600);
    float x = 400, y = 300;
    g->MouseIn({{x, y}});
    const int64_t px = g->mouseImgX, py = g->mouseImgY;
    const int64_t before = rasterOf(*g).generation();
    for (auto [dx, dy] : c.steps) {
      x += dx, y += dy;
      g->Dragged({{x, y}, dx, dy});
      // Because the pan follows the pointer one to one, the pixel under the pointer stays the same
      // after each step while it is over the image.
      g->MouseMoved({{x, y}});
      if (g->mouseInImg) {
        EXPECT_EQ(g->mouseImgX, px);
        EXPECT_EQ(g->mouseImgY, py);
      }
      EXPECT_TRUE(rasterOf(*g).dirty());
      drawFrameOf(*g, 800, 600);
    }
    // The pan is the sum of the steps in frame pixels at every zoom: for 1x, 30 + 0.5 - 100 =
    // -69.5 and -10 + 0.25 + 40 = 30.25.
    EXPECT_EQ(g->panX, c.panX);
    EXPECT_EQ(g->panY, c.panY);
    EXPECT_EQ(g->zoomIdx, c.zoomIdx);
    // Each non-zero step bumps the raster's generation exactly once.
    EXPECT_EQ(rasterOf(*g).generation(), before + c.steps.size());
  }
  // A step of nothing asks for no frame.
  auto g = viewer640();
  drawFrameOf(*g, 800, 600);
  g->Dragged({{1, 1}, 0, 0});
  EXPECT_FALSE(rasterOf(*g).dirty());
}

TEST(Pointer, MouseOutKeepsThePixelAndLastPosition) {
  auto g = viewer640();
  drawFrameOf(*g, 800, 600);
  g->MouseMoved({{90, 80}});
  g->MouseOut();
  EXPECT_FALSE(g->mouseInImg);
  EXPECT_EQ(g->mouseImgX, 10);
  EXPECT_EQ(g->mouseImgY, 20);
  EXPECT_EQ(g->lastMouseX, 90);
}

TEST(Pointer, WheelStepsOnePlacePerEventBySignOfVerticalDelta) {
  struct Case {
    const char* name;
    int64_t fromIdx;
    float dx, dy;
    int64_t toIdx;
    bool line;
  };
  // At either end of the zoom scale, or without vertical movement, a wheel event changes nothing:
  // no line and no frame request.
  const Case cases[] = {
      {"towards the user zooms in", 2, 0, -1, 3, true},
      {"a large delta is still one step", 2, 0, -7.5f, 3, true},
      {"away from the user zooms out", 2, 0, 1, 1, true},
      {"zero vertical delta", 2, 0, 0, 2, false},
      {"sideways tilt (or Shift)", 2, -1, 0, 2, false},
      {"in at 2048x", 13, 0, -1, 13, false},
      {"out at 1/4x", 0, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = viewer640();
    g->zoomIdx = c.fromIdx;
    drawFrameOf(*g, 800, 600);
    Lines lines;
    lines.attach(*g);
    g->Scrolled({{5, 5}, c.dx, c.dy});
    EXPECT_EQ(g->zoomIdx, c.toIdx);
    EXPECT_EQ(lines.got.size(), c.line ? 1u : 0u);
    EXPECT_EQ(rasterOf(*g).dirty(), c.line);
  }
}

TEST(Pointer, WheelZoomsAboutTheLastHoverPositionNotTheEventPosition) {
  auto g = viewer640();
  drawFrameOf(*g, 800, 600);
  g->MouseMoved({{90.9f, 80}});  // pixel (10, 20), anchor (90, 80)
  g->Scrolled({{400, 300}, 0, -1});
  // Image point (10, 20) stays under (90, 80): 80 + 2 * 10 + panX = 90.
  EXPECT_EQ(g->panX, (90 - 0) - 10 * 2.0);
  EXPECT_EQ(g->panY, (80 - 0) - 20 * 2.0);
}

TEST(Pointer, WheelBeforeAnyHoverSendsTheDashForm) {
  auto g = viewer640();
  Lines lines;
  lines.attach(*g);
  // Before any hover the readout has no pixel, so even a zoom step prints the dash form; index 2
  // steps to 3, shown as 2x.
  g->Scrolled({{400, 300}, 0, -1});
  ASSERT_EQ(lines.got.size(), 1u);
  EXPECT_NE(lines.got[0].find("Zoom: 2x"), std::string::npos);
  EXPECT_NE(lines.got[0].find("[-, -]"), std::string::npos);
}

}  // namespace
}  // namespace glimm
