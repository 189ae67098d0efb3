// The viewer record: construction, first zoom, anchored zoom steps, pan,
// toggles, and which operations refresh and send a status line, in which order.
#include <gtest/gtest.h>

#include "viewer/glimmer.h"
#include "viewer/render.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::drawFrameOf;
using test::Lines;
using test::rasterOf;
using test::solidImage;

std::shared_ptr<Glimmer> viewer(int64_t w, int64_t h) { return NewViewer(solidImage(w, h, {1, 2, 3, 255})); }

TEST(Glimmer, NewViewerStartsAtOneToOneAndSendsNothing) {
  Image img = solidImage(3, 2, {1, 2, 3, 255});
  const uint8_t* pixels = img.pixels.data();
  auto g = NewViewer(std::move(img));
  EXPECT_TRUE(g->look().image != nullptr);
  EXPECT_EQ(g->nrgba().pixels.data(), pixels);  // the decoded buffer is taken over, not copied
  EXPECT_EQ(g->imgW, 3);
  EXPECT_EQ(g->imgH, 2);
  EXPECT_EQ(g->zoomIdx, 2);
  EXPECT_FALSE(g->Smooth());
  EXPECT_FALSE(g->BT709());
  EXPECT_TRUE(g->FlipY());
  EXPECT_EQ(g->panX, 0);
  EXPECT_EQ(g->panY, 0);
  EXPECT_EQ(g->widgetW, 0);
  EXPECT_FALSE(g->mouseInImg);
  EXPECT_FALSE(g->statusCallback);
  EXPECT_TRUE(rasterOf(*g).dirty());  // never drawn yet
}

TEST(Glimmer, FitZoomPicksOneHalfOrQuarter) {
  struct Case {
    int64_t w, h, zoomIdx;
  };
  const Case cases[] = {
      {1080, 684, 2}, {1, 1, 2},       {1081, 684, 1},
      {1080, 685, 1}, {2161, 1368, 1},                   // halves drop the remainder: 1080 x 684
      {2162, 100, 0}, {100, 1370, 0},  {5000, 5000, 0},  // no smaller factor is tried
  };
  for (const Case& c : cases) {
    auto g = std::make_shared<Glimmer>();  // the rule reads only the image size
    g->imgW = c.w;
    g->imgH = c.h;
    g->zoomIdx = 5;
    g->panX = 12.5;
    g->panY = -3;
    g->FitZoom(1080, 684);
    EXPECT_EQ(g->zoomIdx, c.zoomIdx) << c.w << "x" << c.h;
    EXPECT_EQ(g->panX, 0);
    EXPECT_EQ(g->panY, 0);
  }
}

TEST(Glimmer, ZoomStepsKeepTheAnchorPointInPlace) {
  struct Case {
    const char* name;
    int64_t imgW, frameW;
    bool wheel;
    float mouseX;
    double panX;
  };
  const Case cases[] = {
      // A centred image with no pan stays centred with no pan.
      {"centred, about the centre", 100, 1000, false, 0, 0},
      // The image's middle column stays at x = 500.
      {"wider than half the frame", 800, 1000, false, 0, -300},
      // x = 460 shows column 10 before and after; the image then starts at 440.
      {"about the pointer", 100, 1000, true, 460, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = viewer(c.imgW, 10);
    drawFrameOf(*g, c.frameW, 600);
    if (c.wheel) g->MouseMoved({{c.mouseX, 300}});
    if (c.wheel) {
      g->MouseWheelZoomIn();
    } else {
      g->ZoomIn();
    }
    EXPECT_EQ(g->zoomIdx, 3);
    EXPECT_EQ(g->panX, c.panX);
    EXPECT_EQ(g->natX, (1000.0 - c.imgW) / 2);  // kept until the next frame
  }
  auto g = viewer(100, 10);
  drawFrameOf(*g, 1000, 600);
  g->ZoomIn();
  drawFrameOf(*g, 1000, 600);
  EXPECT_EQ(g->natX, 400);
}

TEST(Glimmer, ZoomOutAndOddFrameCentre) {
  // Zooming out about the centre of an odd-width frame (centre 540.5).
  auto g = viewer(2000, 10);
  drawFrameOf(*g, 1081, 600);
  g->panX = -100;
  g->ZoomOut();
  // The image point at x = 540.5 was (540.5 - 0 + 100) / 1 = 640.5; at 1/2x the
  // image (1000 wide) is centred with natX 40.5 and pan 540.5 - 40.5 - 320.25.
  EXPECT_EQ(g->zoomIdx, 1);
  EXPECT_EQ(g->panX, 179.75);
}

TEST(Glimmer, WheelStepBeforeAnyHoverAnchorsAtTopLeft) {
  auto g = viewer(100, 100);
  g->panX = 10;
  g->panY = 20;
  g->MouseWheelZoomIn();
  // No frame yet: natural offsets 0, anchor (0, 0): the pan doubles.
  EXPECT_EQ(g->zoomIdx, 3);
  EXPECT_EQ(g->panX, 20);
  EXPECT_EQ(g->panY, 40);
}

TEST(Glimmer, PanMovesByFiftyAtAnyZoom) {
  for (int64_t idx : {0, 2, 13}) {
    auto g = viewer(10, 10);
    g->zoomIdx = idx;
    g->PanLeft();
    g->PanLeft();
    g->PanLeft();
    EXPECT_EQ(g->panX, 150);
    g->PanRight();
    EXPECT_EQ(g->panX, 100);
    g->PanUp();
    EXPECT_EQ(g->panY, 50);
    g->PanDown();
    g->PanDown();
    EXPECT_EQ(g->panY, -50);
  }
}

TEST(Glimmer, ResetZoomReturnsToOneToOneUnanchored) {
  auto g = viewer(10, 10);
  g->zoomIdx = 9;
  g->panX = 7;
  g->panY = -7;
  g->ResetZoom();
  EXPECT_EQ(g->zoomIdx, 2);
  EXPECT_EQ(g->panX, 0);
  EXPECT_EQ(g->panY, 0);
}

TEST(Glimmer, TogglesAndSettersTouchOnlyTheirFlag) {
  auto g = viewer(10, 10);
  g->ToggleSmooth();
  g->ToggleStandard();
  g->ToggleFlipY();
  EXPECT_TRUE(g->Smooth());
  EXPECT_TRUE(g->BT709());
  EXPECT_FALSE(g->FlipY());
  g->SetSmooth(false);
  g->SetBT709(false);
  g->SetFlipY(true);
  EXPECT_FALSE(g->Smooth());
  EXPECT_FALSE(g->BT709());
  EXPECT_TRUE(g->FlipY());
}

// Which operations ask for a frame and send a line. Each row starts from a
// drawn frame (nothing pending) at zoom index `idx`.
TEST(Glimmer, RefreshComesFirstThenOneStatusLine) {
  struct Case {
    const char* name;
    int64_t idx;
    void (Glimmer::*op)();
    bool refresh, line;
  };
  const Case cases[] = {
      {"ZoomIn", 2, &Glimmer::ZoomIn, true, true},
      {"ZoomOut", 2, &Glimmer::ZoomOut, true, true},
      {"MouseWheelZoomIn", 2, &Glimmer::MouseWheelZoomIn, true, true},
      {"MouseWheelZoomOut", 2, &Glimmer::MouseWheelZoomOut, true, true},
      {"ZoomIn at 2048x", 13, &Glimmer::ZoomIn, false, false},
      {"MouseWheelZoomIn at 2048x", 13, &Glimmer::MouseWheelZoomIn, false, false},
      {"ZoomOut at 1/4x", 0, &Glimmer::ZoomOut, false, false},
      {"MouseWheelZoomOut at 1/4x", 0, &Glimmer::MouseWheelZoomOut, false, false},
      {"ResetZoom at 1x, no pan", 2, &Glimmer::ResetZoom, true, true},
      {"PanLeft", 2, &Glimmer::PanLeft, true, true},
      {"PanRight", 2, &Glimmer::PanRight, true, true},
      {"PanUp", 2, &Glimmer::PanUp, true, true},
      {"PanDown", 2, &Glimmer::PanDown, true, true},
      {"ToggleSmooth", 2, &Glimmer::ToggleSmooth, true, true},
      {"ToggleStandard", 2, &Glimmer::ToggleStandard, false, true},
      {"ToggleFlipY", 2, &Glimmer::ToggleFlipY, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = viewer(64, 48);
    g->zoomIdx = c.idx;
    drawFrameOf(*g, 800, 600);
    const double panX = g->panX, panY = g->panY;
    std::vector<bool> refreshedBeforeLine;
    g->SetStatusCallback([&](const std::string&) { refreshedBeforeLine.push_back(rasterOf(*g).dirty()); });
    refreshedBeforeLine.clear();
    (g.get()->*c.op)();
    EXPECT_EQ(rasterOf(*g).dirty(), c.refresh);
    ASSERT_EQ(refreshedBeforeLine.size(), c.line ? 1u : 0u);
    if (c.line) {
      EXPECT_EQ(refreshedBeforeLine[0], c.refresh);
    }
    if (!c.refresh && !c.line) {
      EXPECT_EQ(g->zoomIdx, c.idx);
      EXPECT_EQ(g->panX, panX);
      EXPECT_EQ(g->panY, panY);
    }
  }
}

TEST(Glimmer, SetStatusCallbackSendsAtOnceButSettersAndFitZoomDoNot) {
  auto g = viewer(64, 48);
  drawFrameOf(*g, 800, 600);
  int lines = 0;
  g->SetSmooth(true);
  g->SetBT709(true);
  g->SetFlipY(false);
  g->FitZoom(1080, 684);
  g->SetStatusCallback([&](const std::string&) { ++lines; });
  EXPECT_EQ(lines, 1);
  g->SetSmooth(false);
  g->SetBT709(false);
  g->SetFlipY(true);
  g->FitZoom(10, 10);
  EXPECT_EQ(lines, 1);
  EXPECT_FALSE(rasterOf(*g).dirty());
}

}  // namespace
}  // namespace glimm
