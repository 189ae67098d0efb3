// The status line: zoom labels, the dash and readout forms, row numbering,
// and when nothing is sent.
#include <gtest/gtest.h>

#include "viewer/glimmer.h"
#include "viewer/status.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::drawFrameOf;
using test::Lines;
using test::setPixel;
using test::solidImage;

TEST(Status, ZoomLabels) {
  // Indexed like zoomLevels: index 0 is 1/4x, 2 is 1x, 13 is 2048x.
  const char* labels[] = {"1/4x", "1/2x", "1x",   "2x",   "4x",   "8x",    "16x",
                          "32x",  "64x",  "128x", "256x", "512x", "1024x", "2048x"};
  for (size_t i = 0; i < zoomLevels.size(); ++i) EXPECT_EQ(zoomLabel(zoomLevels[i]), labels[i]);
}

// The line with no pixel under the pointer at the defaults: dashes replace the position and every
// value, and Y^=0 appears because rows count from the bottom.
constexpr const char* dash1x =
    "640x480 | Zoom: 1x | Smooth: OFF | BT.601 | Y^=0 | [-, -] RGB: -- -- -- (---,---,---) YCbCr: -- -- -- "
    "(---,---,---)";

// A 640 x 480 image whose pixel (10, 20) is (255, 128, 0), drawn in an
// 800 x 600 frame.
std::shared_ptr<Glimmer> orangeDot() {
  // At 1x in 800 x 600 the image starts at (80, 60), so pixel (10, 20) lies under frame point (90,
  // 80).
  Image img = solidImage(640, 480, {1, 2, 3, 255});
  setPixel(img, 10, 20, {255, 128, 0, 255});
  return NewViewer(std::move(img));
}

TEST(Status, LinesForThePointerOverA640x480Image) {
  struct Case {
    const char* name;
    int64_t zoomIdx;
    bool smooth, bt709, flipY;
    float x, y;  // pointer, in the 800 x 600 frame
    const char* line;
  };
  // Traces: at 1x row 20 counted from the bottom is 479 - 20 = 459; at 2x the 1280 x 960 image
  // starts at 0, so (21, 41) halves to (10, 20); at 1/2x the pointer is over the image yet the
  // dash form is sent; (40, 40) lies left of column 80; y = 539 is image row 479, which is 0
  // counted from the bottom.
  const Case cases[] = {
      {"1x, defaults, on (10, 20)", 2, false, false, true, 90, 80,
       "640x480 | Zoom: 1x | Smooth: OFF | BT.601 | Y^=0 | [10,459] RGB: FF 80 00 (255,128,0) YCbCr: 97 2B CA "
       "(151,43,202)"},
      {"2x, smooth, BT.709, rows from the top", 3, true, true, false, 21, 41,
       "640x480 | Zoom: 2x | Smooth: ON | BT.709 | [10,20] RGB: FF 80 00 (255,128,0) YCbCr: 92 31 C5 (146,49,197)"},
      {"1/2x over the image: no pixel named", 1, false, false, true, 245, 250,
       "640x480 | Zoom: 1/2x | Smooth: OFF | BT.601 | Y^=0 | [-, -] RGB: -- -- -- (---,---,---) YCbCr: -- -- -- "
       "(---,---,---)"},
      {"1x over the background", 2, false, false, true, 40, 40, dash1x},
      {"1x, top-left pixel counted from the bottom", 2, false, false, true, 80, 60,
       "640x480 | Zoom: 1x | Smooth: OFF | BT.601 | Y^=0 | [0,479] RGB: 01 02 03 (1,2,3) YCbCr: 02 81 7F (2,129,127)"},
      {"1x, bottom-left pixel counted from the bottom", 2, false, false, true, 80, 539,
       "640x480 | Zoom: 1x | Smooth: OFF | BT.601 | Y^=0 | [0,0] RGB: 01 02 03 (1,2,3) YCbCr: 02 81 7F (2,129,127)"},
      {"1x, bottom-left pixel counted from the top", 2, false, false, false, 80, 539,
       "640x480 | Zoom: 1x | Smooth: OFF | BT.601 | [0,479] RGB: 01 02 03 (1,2,3) YCbCr: 02 81 7F (2,129,127)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = orangeDot();
    g->zoomIdx = c.zoomIdx;
    g->SetSmooth(c.smooth);
    g->SetBT709(c.bt709);
    g->SetFlipY(c.flipY);
    drawFrameOf(*g, 800, 600);
    Lines lines;
    lines.attach(*g);
    g->MouseMoved({{c.x, c.y}});
    ASSERT_EQ(lines.got.size(), 1u);
    EXPECT_EQ(lines.got[0], c.line);
  }
}

TEST(Status, TogglesAndPansReportTheLastHoveredPixel) {
  auto g = orangeDot();
  drawFrameOf(*g, 800, 600);
  Lines lines;
  lines.attach(*g);
  EXPECT_EQ(lines.got, std::vector<std::string>{});
  g->MouseMoved({{90, 80}});
  // Pan resends the same line, ToggleFlipY drops Y^=0 and counts row 20 from the top, and
  // ToggleStandard switches the YCbCr figures to BT.709.
  g->PanLeft();  // the pointer is still; the line names the pixel mapped before
  g->ToggleFlipY();
  g->ToggleStandard();
  ASSERT_EQ(lines.got.size(), 4u);
  EXPECT_EQ(lines.got[1], lines.got[0]);
  EXPECT_EQ(lines.got[2],
            "640x480 | Zoom: 1x | Smooth: OFF | BT.601 | [10,20] RGB: FF 80 00 (255,128,0) YCbCr: 97 2B CA "
            "(151,43,202)");
  EXPECT_EQ(lines.got[3],
            "640x480 | Zoom: 1x | Smooth: OFF | BT.709 | [10,20] RGB: FF 80 00 (255,128,0) YCbCr: 92 31 C5 "
            "(146,49,197)");
}

TEST(Status, SetStatusCallbackSendsTheDashFormFirst) {
  auto g = orangeDot();
  Lines lines;
  // Sent at once, before any frame is drawn or the pointer moves.
  g->SetStatusCallback([&](const std::string& s) { lines.got.push_back(s); });
  EXPECT_EQ(lines.got, std::vector<std::string>{dash1x});
}

TEST(Status, NothingIsSentWithoutACallbackOrForAPixelOutsideTheImage) {
  auto g = orangeDot();
  drawFrameOf(*g, 800, 600);
  g->MouseMoved({{90, 80}});  // no callback: nothing to send to, but the pixel is mapped
  EXPECT_TRUE(g->mouseInImg);
  EXPECT_EQ(g->mouseImgX, 10);
  g->PanLeft();
  Lines lines;
  lines.attach(*g);
  // Each point lies one pixel beyond one edge of the 640 x 480 image; for these statusLine gives
  // no line, so nothing is sent, not even the dash form.
  const std::pair<int64_t, int64_t> outside[] = {{640, 0}, {-1, 0}, {0, 480}, {0, -1}};
  for (auto [x, y] : outside) {
    g->mouseImgX = x;
    g->mouseImgY = y;
    g->ToggleFlipY();
  }
  EXPECT_TRUE(lines.got.empty());
  EXPECT_EQ(statusLine(*g), std::nullopt);
}

}  // namespace
}  // namespace glimm
