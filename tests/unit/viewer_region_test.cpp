// The marked region: made by the right button, drawn as an outline on the
// frame pixels just outside its edges at every zoom, kept while it fits; and
// the panel of its figures with B, and as tab-separated text.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "viewer/geometry.h"
#include "viewer/panel.h"
#include "viewer/region.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::drawFrameOf;
using test::press;
using test::randomImage;
using test::rasterOf;

// The first frame column (or row) from which the frame shows image pixels
// at or after i, found as the frame maps them: f shows floor((f - o) / zoom).
int64_t firstShowing(int64_t o, int64_t i, double zoom) {
  int64_t f = o - 10;
  while (std::floor(static_cast<double>(f - o) / zoom) < static_cast<double>(i)) ++f;
  return f;
}

TEST(Region, TheOutlineLiesJustOutsideTheRegionAtEveryZoom) {
  const Rect r{13, 9, 6, 5};
  for (int64_t z = 0; z < static_cast<int64_t>(zoomLevels.size()); ++z) {
    const double zoom = zoomLevels[static_cast<size_t>(z)];
    // The region's top-left corner, then its bottom-right one, in view.
    for (const auto& [ix, iy, fx, fy] :
         {std::array<int64_t, 4>{r.x, r.y, 50, 40}, std::array<int64_t, 4>{r.x + r.width, r.y + r.height, 150, 110}}) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << " corner " << ix);
      Glimmer g(makePicture(randomImage(40, 30, 7, true)));
      g.zoomIdx = z;
      drawFrameOf(g, 200, 150);
      g.panX = static_cast<double>(fx) - g.natX - static_cast<double>(ix) * zoom;
      g.panY = static_cast<double>(fy) - g.natY - static_cast<double>(iy) * zoom;
      const Image plain = g.generateImage(200, 150);
      g.SetRegion(r);
      ASSERT_EQ(g.Region(), r);
      const Image marked = g.generateImage(200, 150);
      const int64_t ox = truncPixel(g.natX + g.panX), oy = truncPixel(g.natY + g.panY);
      const int64_t left = firstShowing(ox, r.x, zoom) - 1, right = firstShowing(ox, r.x + r.width, zoom);
      const int64_t top = firstShowing(oy, r.y, zoom) - 1, bottom = firstShowing(oy, r.y + r.height, zoom);
      std::set<uint8_t> inks;
      int64_t outline = 0;
      for (int64_t y = 0; y < 150; ++y)
        for (int64_t x = 0; x < 200; ++x) {
          const bool onEdge = ((x == left || x == right) && y >= top && y <= bottom) ||
                              ((y == top || y == bottom) && x >= left && x <= right);
          const uint8_t* m = marked.row(y) + x * 4;
          if (!onEdge) {
            ASSERT_EQ(std::memcmp(m, plain.row(y) + x * 4, 4), 0) << x << "," << y;
            continue;
          }
          ASSERT_TRUE(m[0] == m[1] && m[1] == m[2] && (m[0] == 0 || m[0] == 255) && m[3] == 255) << x << "," << y;
          inks.insert(m[0]);
          ++outline;
        }
      EXPECT_GT(outline, 0);
      if (outline >= 2 * outlineDash) {
        EXPECT_EQ(inks.size(), 2u);  // two-tone
      }
    }
  }
}

TEST(Region, TheRightButtonMarksAndAClickClears) {
  struct Case {
    int64_t zoomIdx;
    tk::Position from, to;
    Rect want;
  };
  // 40 x 30 centred in a 200 x 150 frame: at 1x from (80, 60), at 4x from (20, 15).
  const Case cases[] = {
      {2, {85.5f, 62}, {95, 70}, {5, 2, 11, 9}},
      {2, {95, 70}, {85.5f, 62}, {5, 2, 11, 9}},  // either way round
      {2, {85, 62}, {-20, 500}, {0, 2, 6, 28}},   // clamped to the image
      {2, {85, 62}, {85.9f, 62.2f}, {5, 2, 1, 1}},
      {4, {29, 19}, {40, 26.9f}, {2, 1, 4, 2}},  // 4x: pixel i spans frame columns 20 + 4i .. 20 + 4i + 3
  };
  for (const Case& c : cases) {
    Glimmer g(makePicture(randomImage(40, 30, 7, true)));
    g.zoomIdx = c.zoomIdx;
    drawFrameOf(g, 200, 150);
    g.RightPressed({c.from});
    g.RightDragged({c.to, c.to.x - c.from.x, c.to.y - c.from.y});
    g.RightReleased({c.to});
    EXPECT_EQ(g.Region(), c.want) << c.want.x << "," << c.want.y;
    EXPECT_TRUE(rasterOf(g).dirty());
    // A click with no move between press and release clears it.
    g.RightPressed({c.to});
    g.RightReleased({c.to});
    EXPECT_FALSE(g.Region());
  }
}

TEST(Region, StaysWhileItFitsTheImage) {
  Glimmer g(makePicture(randomImage(40, 30, 7, true)));
  g.SetRegion(Rect{30, 20, 10, 10});
  g.SetPicture(makePicture(randomImage(40, 30, 8, true)));  // a frame step
  EXPECT_EQ(g.Region(), (Rect{30, 20, 10, 10}));
  g.SetPicture(makePicture(randomImage(39, 30, 8, true)));
  EXPECT_FALSE(g.Region());
  g.SetRegion(Rect{30, 20, 10, 10});  // outside: refused
  EXPECT_FALSE(g.Region());
  g.SetRegion(Rect{0, 0, 0, 4});
  EXPECT_FALSE(g.Region());
}

TEST(Region, BStepsThePanelOverTheFrame) {
  Glimmer g(makePicture(randomImage(40, 30, 7, true)));
  drawFrameOf(g, 500, 300);
  const Image plain = g.generateImage(500, 300);
  EXPECT_FALSE(g.Panel());
  press(g, &nextPanel);
  ASSERT_TRUE(g.Panel());
  EXPECT_EQ(g.Options().panel, PanelMode::Linear);
  EXPECT_FALSE(g.Panel()->marked);
  EXPECT_EQ(g.Panel()->region, (Rect{0, 0, 40, 30}));
  ASSERT_EQ(g.Panel()->sets.size(), 1u);
  EXPECT_EQ(g.Panel()->sets[0].channels.size(), 4u);
  const Image linear = g.generateImage(500, 300);
  const PanelSize size = panelSize(*g.Panel());
  EXPECT_GT(size.width, 256);
  // The panel covers the top-left corner; the rest is the plain frame.
  for (int64_t y = 0; y < 300; ++y) {
    const size_t at = y < size.height ? static_cast<size_t>(size.width) * 4 : 0;
    EXPECT_EQ(std::memcmp(linear.row(y) + at, plain.row(y) + at, 500 * 4 - at), 0) << y;
  }
  EXPECT_NE(std::memcmp(linear.pixels.data(), plain.pixels.data(), plain.pixels.size()), 0);
  // A region: its figures.
  g.SetRegion(Rect{1, 2, 3, 4});
  EXPECT_TRUE(g.Panel()->marked);
  EXPECT_EQ(g.Panel()->sets[0].channels[0].count, 12u);
  press(g, &nextPanel);
  EXPECT_EQ(g.Options().panel, PanelMode::Log);
  press(g, &nextPanel);
  EXPECT_FALSE(g.Panel());
  g.SetRegion(std::nullopt);
  const Image off = g.generateImage(500, 300);
  EXPECT_EQ(std::memcmp(off.pixels.data(), plain.pixels.data(), plain.pixels.size()), 0);
}

TEST(Region, WithAReferenceThePanelHasThePairAndItsMetrics) {
  const PicturePtr cur = makePicture(randomImage(40, 30, 7, true)), ref = makePicture(randomImage(40, 30, 9, true));
  Glimmer g(cur);
  g.SetReference(ref);
  press(g, &nextPanel);
  g.SetRegion(Rect{4, 4, 10, 10});
  ASSERT_TRUE(g.Panel());
  ASSERT_EQ(g.Panel()->sets.size(), 3u);
  EXPECT_EQ(g.Panel()->sets[1].title, "reference");
  EXPECT_EQ(g.Panel()->sets[2].title, "difference");
  ASSERT_TRUE(g.Panel()->metrics);
  EXPECT_EQ(g.Panel()->metrics->plan.width, 10);
  EXPECT_NE(regionPanelTsv(*g.Panel()).find("\nmetrics\tPSNR R "), std::string::npos);
}

TEST(Region, TheTabSeparatedText) {
  Image img = test::solidImage(2, 1, {10, 20, 30, 255});
  test::setPixel(img, 1, 0, {12, 20, 30, 255});
  img.samples.format = {3, 8, SampleType::U8};
  const PanelFigures f = panelFigures(img, nullptr, std::nullopt, Channel::Colour, false);
  const auto bins = [](std::initializer_list<std::pair<int, int>> at) {
    std::string s;
    for (int i = 0; i < 256; ++i) {
      int n = 0;
      for (const auto& [code, count] : at)
        if (code == i) n = count;
      s += '\t';
      s += std::to_string(n);
    }
    return s;
  };
  std::string want =
      "of\tchannel\tcount\tmin\tmax\tmean\tsd\tmedian\tlow\thigh\tNaN\t+Inf\t-Inf\tbins from\tbins to\tcounts "
      "per bin\n";
  want += "image\tR\t2\t10\t12\t11\t1\t10\t0\t0\t0\t0\t0\t0\t256";
  want += bins({{10, 1}, {12, 1}});
  want += "\nimage\tG\t2\t20\t20\t20\t0\t20\t0\t0\t0\t0\t0\t0\t256";
  want += bins({{20, 2}});
  want += "\nimage\tB\t2\t30\t30\t30\t0\t30\t0\t0\t0\t0\t0\t0\t256";
  want += bins({{30, 2}});
  want += "\n";
  EXPECT_EQ(regionPanelTsv(f), want);
}

}  // namespace
}  // namespace glimm
