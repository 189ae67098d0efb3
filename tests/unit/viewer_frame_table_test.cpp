// The per-frame table as the view shows it (the strip: which frame a column
// shows, what its pixels are, a press in it) and what the copy key takes
// from the view, in the order of its sources.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "viewer/copy_text.h"
#include "viewer/panel.h"
#include "viewer/strip.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::pixelAt;
using test::solidImage;
using test::withPlanes;

constexpr double kInf = std::numeric_limits<double>::infinity();

FrameRow row(double all, int64_t differing) {
  return {{{"Y", 0, all}, {"Cb", 0, all}, {"Cr", 0, all}}, all, 0.5, differing ? 3.0 : 0.0, differing};
}

TEST(Strip, ColumnsShareTheFramesOut) {
  struct Case {
    int64_t x, w, frames, want;
  };
  const Case cases[] = {
      {0, 100, 4, 0},  {24, 100, 4, 0},  {25, 100, 4, 1}, {99, 100, 4, 3},  // frames wider than a column
      {0, 4, 10, 0},   {1, 4, 10, 2},    {3, 4, 10, 7},                     // several frames a column
      {-5, 100, 4, 0}, {500, 100, 4, 3},                                    // outside: the nearest end
      {0, 0, 4, 0},    {3, 100, 0, 0},                                      // nothing to share
  };
  for (const Case& c : cases)
    EXPECT_EQ(stripFrameAt(c.x, c.w, c.frames), c.want) << c.x << " of " << c.w << ", " << c.frames << " frames";
}

TEST(Strip, BarsPendingFramesAndTheMark) {
  // Four frames over 40 columns: frame 0 equal, 1 at the table's top PSNR,
  // 2 at its lowest, 3 still being worked out; frame 1 is shown.
  FrameTable t;
  t.frames = 4;
  t.rows = {row(kInf, 0), row(50, 4), row(30, 9)};
  Image out = solidImage(40, 100, {1, 2, 3, 255});
  drawStrip(t, 1, out);
  const auto rgb = [](const std::array<uint8_t, 3>& c) { return Rgba{c[0], c[1], c[2], 255}; };
  const int64_t bottom = 99, top = 100 - stripHeight;
  EXPECT_EQ(pixelAt(out, 5, top - 1), (Rgba{1, 2, 3, 255}));  // above the strip: the view
  // Equal: full height, green; the top row is left for the tab.
  EXPECT_EQ(pixelAt(out, 5, bottom), rgb(stripEqual));
  EXPECT_EQ(pixelAt(out, 5, top + stripTab + 1), rgb(stripEqual));
  EXPECT_EQ(pixelAt(out, 5, top + stripTab - 1), rgb(stripBackground));
  // The current frame: its bar and its tab in the mark colour.
  EXPECT_EQ(pixelAt(out, 15, bottom), rgb(stripMark));
  EXPECT_EQ(pixelAt(out, 15, top), rgb(stripMark));
  // The lowest PSNR keeps a short bar under the background.
  EXPECT_EQ(pixelAt(out, 25, bottom), rgb(stripBar));
  EXPECT_EQ(pixelAt(out, 25, top + stripHeight / 2), rgb(stripBackground));
  // Not worked out yet.
  EXPECT_EQ(pixelAt(out, 35, bottom), rgb(stripPending));
  EXPECT_EQ(pixelAt(out, 35, top), rgb(stripPending));
}

// A planar 8x8 picture whose pixel (3, 5) differs from the reference's.
struct PairView {
  std::shared_ptr<Glimmer> g;
  std::shared_ptr<FrameTable> table = std::make_shared<FrameTable>();

  PairView() {
    const auto ramp = [](int64_t x, int64_t y) { return static_cast<int>(x * 20 + y * 3); };
    const auto flat = [](int64_t, int64_t) { return 100; };
    Image a = withPlanes(8, 8, 8, 1, ramp, flat, flat);
    Image b = withPlanes(8, 8, 8, 1, ramp, flat, flat);
    test::setPixel(b, 3, 5, {10, 20, 30, 255});
    g = std::make_shared<Glimmer>(makePicture(std::move(a), {"y4m", 1, 3, 40}));
    table->frames = 3;
    table->rows = {row(kInf, 0), row(41.25, 7)};
    g->SetFrameTable(table);
    g->SetReference(makePicture(std::move(b), {"y4m", 1, 3, 40}));
    g->zoomIdx = 5;  // 8x
    test::drawFrameOf(*g, 160, 160);
  }
};

TEST(CopyText, TheFirstSourceThatHasTextIsCopied) {
  const std::string pixel = "x\ty\tR\tG\tB\tY'\tCb\tCr\n2\t6\t128\t128\t128\t43\t100\t100\n";
  const std::string table =
      "frame\tPSNR Y\tPSNR Cb\tPSNR Cr\tPSNR all\tSSIM\tmax diff\tdiffering pixels\n"
      "1\tinf\tinf\tinf\tinf\t0.500000\t0\t0\n"
      "2\t41.2500\t41.2500\t41.2500\t41.2500\t0.500000\t3\t7\n";
  struct Case {
    const char* name;
    bool pointer, flipY, difference, strip, panel;
    std::string want;
  };
  const Case cases[] = {
      {"nothing named", false, true, false, false, false, ""},
      {"the pixel, rows from the bottom", true, true, false, false, false, pixel},
      {"the pixel, rows from the top", true, false, false, false, false,
       "x\ty\tR\tG\tB\tY'\tCb\tCr\n2\t1\t128\t128\t128\t43\t100\t100\n"},
      {"the metrics before the pixel", true, true, true, false, false, ""},
      {"the table before both", true, true, true, true, false, table},
      {"the table without the difference", false, true, false, true, false, table},
      {"the panel before everything", true, true, true, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PairView v;
    Glimmer& g = *v.g;
    g.SetFlipY(c.flipY);
    ViewOptions o;
    o.difference = c.difference ? DiffMode::Absolute : DiffMode::Off;
    o.frameTable = c.strip;
    o.panel = c.panel ? PanelMode::Linear : PanelMode::Off;
    g.SetOptions(o);
    if (c.pointer) g.MouseMoved({{static_cast<float>(g.natX + 2 * 8 + 1), static_cast<float>(g.natY + 1 * 8 + 1)}});
    const std::string got = copiedText(g);
    if (c.panel) {
      ASSERT_TRUE(g.Panel());
      EXPECT_EQ(got, regionPanelTsv(*g.Panel()));
    } else if (c.difference && !c.strip) {
      // One row of the pair's metrics: their names, the planes alike, the
      // largest difference at 3,5 (row 2 from the bottom), one pixel.
      EXPECT_EQ(got.substr(0, got.find('\n')),
                "PSNR R\tPSNR G\tPSNR B\tPSNR all\tPSNR Y\tPSNR Cb\tPSNR Cr\tPSNR Y'CbCr all\tSSIM\tmax diff\tmax "
                "diff x\tmax diff y\tdiffering pixels");
      EXPECT_NE(got.find("\tinf\tinf\tinf\tinf\t"), std::string::npos);
      EXPECT_TRUE(got.ends_with("\t118\t3\t2\t1\n")) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

}  // namespace
}  // namespace glimm
