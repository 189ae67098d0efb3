// False colour for one channel: each stored value maps as matplotlib maps it
// (Normalize over the range, then the 256-entry map), and the view applies
// it to the one channel shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "viewer/false_colour.h"
#include "viewer/inspector.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::pixelAt;
using test::press;
using test::setOption;
using test::solidImage;
using test::withFormat;

struct Golden {
  double value;
  Rgba rgb;
};

// matplotlib 3.6: colormaps[name](Normalize(low, high)(value)), rounded to bytes.
TEST(FalseColour, ValuesMapAsMatplotlibMapsThem) {
  // viridis over the least to the greatest value of an 8-bit grey image.
  const Golden viridis[] = {{10, {68, 1, 84, 255}},
                            {11, {68, 2, 86, 255}},
                            {100, {44, 114, 142, 255}},
                            {249, {251, 231, 35, 255}},
                            {250, {253, 231, 37, 255}}};
  Image grey = withFormat(solidImage(5, 1, {}), {1, 8, SampleType::U8});
  for (int i = 0; i < 5; ++i) {
    const auto v = static_cast<uint8_t>(viridis[i].value);
    test::setPixel(grey, i, 0, {v, v, v, 255});
  }
  Image out;
  ValueRange r;
  ASSERT_FALSE(falseColourImage(grey, Channel::Colour, FalseColour::Perceptual, out, r));
  EXPECT_EQ(r.low, 10);
  EXPECT_EQ(r.high, 250);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pixelAt(out, i, 0), viridis[i].rgb) << viridis[i].value;
  EXPECT_EQ(falseColourText(FalseColour::Perceptual, r), "false colour viridis 10 .. 250");
  // A grey JPEG has a luma plane too: still one channel in colour.
  ASSERT_FALSE(allocatePlanes(grey, 8, 0, 0, true));
  EXPECT_TRUE(hasOneChannel(grey, Channel::Colour));
  // coolwarm around 0 for float samples; NaN black, infinities at the ends,
  // neither widening the range.
  const Golden coolwarm[] = {{-2.5, {59, 76, 192, 255}},   {-0.001, {220, 221, 221, 255}}, {0, {221, 220, 220, 255}},
                             {0.7, {245, 192, 167, 255}},  {2.5, {180, 4, 38, 255}},       {NAN, {0, 0, 0, 255}},
                             {INFINITY, {180, 4, 38, 255}}};
  Image f = withFormat(solidImage(7, 1, {}), {1, 32, SampleType::F32});
  ASSERT_FALSE(allocateSamples(f, {1, 32, SampleType::F32}));
  for (int i = 0; i < 7; ++i) {
    const auto v = static_cast<float>(coolwarm[i].value);
    std::memcpy(f.samples.data.data() + i * 4, &v, 4);
  }
  ASSERT_FALSE(falseColourImage(f, Channel::Colour, FalseColour::Diverging, out, r));
  EXPECT_EQ(r.low, -2.5);
  EXPECT_EQ(r.high, 2.5);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(pixelAt(out, i, 0), coolwarm[i].rgb) << coolwarm[i].value;
  EXPECT_EQ(falseColourText(FalseColour::Diverging, r), "false colour coolwarm -2.5 .. 2.5");
}

// Z steps through the maps; they apply to a grey image or to C's channel,
// and a colour image in colour keeps the setting without a map.
TEST(FalseColour, AppliesToTheOneChannelShown) {
  Image img = test::randomImage(4, 3, 9, true);
  auto g = NewViewer(std::move(img), {"png"});
  const Image plain = g->generateImage(40, 30);
  press(*g, nextFalseColour);
  EXPECT_EQ(g->Options().falseColour, FalseColour::Perceptual);
  EXPECT_EQ(g->look().coloured, nullptr) << "colour: no single channel";
  const Image same = g->generateImage(40, 30);
  EXPECT_EQ(std::memcmp(plain.pixels.data(), same.pixels.data(), plain.pixels.size()), 0);
  press(*g, nextChannel);  // R
  ASSERT_NE(g->look().coloured, nullptr);
  Image want;
  ValueRange r;
  ASSERT_FALSE(falseColourImage(*g->look().image, Channel::R, FalseColour::Perceptual, want, r));
  EXPECT_EQ(std::memcmp(g->look().coloured->pixels.data(), want.pixels.data(), want.pixels.size()), 0);
  EXPECT_NE(inspectorLine(*g)->image.find(", channel R, " + falseColourText(FalseColour::Perceptual, r)),
            std::string::npos);
  press(*g, nextFalseColour);
  EXPECT_EQ(g->look().falseColour, FalseColour::Diverging);
  press(*g, nextFalseColour);
  EXPECT_EQ(g->look().coloured, nullptr);
  EXPECT_EQ(inspectorLine(*g)->image.find("false colour"), std::string::npos);
}

// A float image adds the exposure's window to Z's steps: viridis over the
// stored 0 .. 2^-stops that its raster spreads from black to white, the
// inspector naming it; an 8-bit image has no such step.
TEST(FalseColour, OverTheExposuresWindow) {
  Image f = withFormat(solidImage(4, 1, {}), {1, 32, SampleType::F32});
  ASSERT_FALSE(allocateSamples(f, {1, 32, SampleType::F32}));
  const float values[] = {0, 0.1f, 0.25f, 7};
  std::memcpy(f.samples.data.data(), values, sizeof values);
  auto g = NewViewer(std::move(f), {"pfm"});
  setOption(*g, &ViewOptions::inspector, true);
  setOption(*g, &ViewOptions::exposure, 2);
  press(*g, nextFalseColour);
  press(*g, nextFalseColour);
  ASSERT_EQ(g->look().falseColour, FalseColour::Exposure);
  EXPECT_EQ(g->look().range.low, 0);
  EXPECT_EQ(g->look().range.high, 0.25);
  // 0.1 of 0 .. 0.25: t = 0.4, entry 102; 0.25 and beyond: the last.
  const Rgba want[] = {{68, 1, 84, 255},
                       {viridisMap()[102][0], viridisMap()[102][1], viridisMap()[102][2], 255},
                       {253, 231, 37, 255},
                       {253, 231, 37, 255}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pixelAt(*g->look().coloured, i, 0), want[i]) << i;
  EXPECT_NE(inspectorLine(*g)->image.find("false colour viridis 0 .. 0.25 (exposure window)"), std::string::npos)
      << inspectorLine(*g)->image;
  press(*g, nextFalseColour);
  EXPECT_EQ(g->look().falseColour, FalseColour::Diverging);
  // 8 bits: from the image's range straight to the diverging map.
  auto plain = NewViewer(withFormat(solidImage(2, 1, {}), {1, 8, SampleType::U8}), {"png"});
  press(*plain, nextFalseColour);
  press(*plain, nextFalseColour);
  EXPECT_EQ(plain->look().falseColour, FalseColour::Diverging);
}

// With a region marked, viridis and coolwarm span the region's values
// (the inspector says so) and still colour the whole image; another region,
// or none, takes its own range; the exposure's window keeps its own.
TEST(FalseColour, OverTheMarkedRegion) {
  Image grey = withFormat(solidImage(4, 2, {}), {1, 8, SampleType::U8});
  const uint8_t values[2][4] = {{10, 20, 30, 40}, {50, 60, 70, 250}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) test::setPixel(grey, x, y, {values[y][x], values[y][x], values[y][x], 255});
  auto g = NewViewer(std::move(grey), {"png"});
  setOption(*g, &ViewOptions::inspector, true);
  press(*g, nextFalseColour);
  EXPECT_EQ(g->look().range.high, 250);
  struct Case {
    std::optional<Rect> region;
    double low, high;
    bool named;
  };
  const Case cases[] = {{Rect{0, 0, 2, 2}, 10, 60, true},
                        {Rect{2, 1, 2, 1}, 70, 250, true},
                        {std::nullopt, 10, 250, false},
                        {Rect{1, 0, 1, 1}, 20, 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region ? c.region->x * 10 + c.region->width : -1);
    g->SetRegion(c.region);
    const Look& l = g->look();
    ASSERT_NE(l.coloured, nullptr);
    EXPECT_EQ(l.range.low, c.low);
    EXPECT_EQ(l.range.high, c.high);
    Image want;
    ValueRange r;
    ASSERT_FALSE(falseColourImage(*l.image, Channel::Colour, FalseColour::Perceptual, want, r, nullptr,
                                  c.region ? &*c.region : nullptr));
    EXPECT_EQ(std::memcmp(l.coloured->pixels.data(), want.pixels.data(), want.pixels.size()), 0);
    EXPECT_NE(inspectorLine(*g)->image.find(falseColourText(FalseColour::Perceptual, r, c.named)), std::string::npos);
    EXPECT_EQ(inspectorLine(*g)->image.find("(region)") != std::string::npos, c.named);
  }
  g->SetRegion(Rect{0, 0, 2, 2});
  press(*g, nextFalseColour);  // coolwarm around 0 over the region: -60 .. 60
  EXPECT_EQ(g->look().falseColour, FalseColour::Diverging);
  EXPECT_EQ(g->look().range.low, -60);
  EXPECT_EQ(g->look().range.high, 60);
  EXPECT_TRUE(g->look().regionRange);
}

}  // namespace
}  // namespace glimm
