// The codec's planes in the inspector line, and one channel at a time: which
// channels an image offers, the grey frames they give, and colour again.
#include <gtest/gtest.h>

#include <cstring>

#include "viewer/channel.h"
#include "viewer/glimmer.h"
#include "viewer/inspector.h"
#include "viewer/overlay.h"
#include "viewer/plane_text.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::press;
using test::setOption;

using test::drawFrameOf;
using test::pixelAt;
using test::randomImage;
using test::solidImage;
using test::withFormat;

// Gives img planes of `bits` with the shifts, each sample a function of its
// plane and position that tells them all apart: Y 10*x + y, Cb 100 + 10*x + y,
// Cr 200 + 10*x + y (times 4 above 8 bits, so the top 8 bits differ too).
void addPlanes(Image& img, uint8_t bits, uint8_t sx, uint8_t sy, bool mono = false) {
  ASSERT_FALSE(allocatePlanes(img, bits, sx, sy, mono));
  Plane* planes[3] = {&img.planes.y, &img.planes.cb, &img.planes.cr};
  for (int c = 0; c < (mono ? 1 : 3); ++c) {
    Plane& p = *planes[c];
    for (int64_t y = 0; y < p.height; ++y)
      for (int64_t x = 0; x < p.width; ++x) {
        const auto v = static_cast<uint16_t>((100 * c + 10 * x + y) * (bits > 8 ? 4 : 1));
        const size_t at = static_cast<size_t>(y * p.width + x);
        if (bits > 8)
          std::memcpy(p.data.data() + at * 2, &v, 2);
        else
          p.data.data()[at] = static_cast<uint8_t>(v);
      }
  }
}

Planes planesOf(uint8_t bits, uint8_t sx, uint8_t sy, bool mono, bool full, YCbCrMatrix m, ChromaSiting s) {
  Image img = solidImage(4, 4, {0, 0, 0, 255});
  addPlanes(img, bits, sx, sy, mono);
  img.planes.fullRange = full;
  img.planes.matrix = m;
  img.planes.siting = s;
  return std::move(img.planes);
}

TEST(PlaneText, SignallingNamesSubsamplingDepthMatrixRangeAndSiting) {
  struct Case {
    Planes p;
    std::string text;
  };
  const Case cases[] = {
      {planesOf(8, 1, 1, false, true, YCbCrMatrix::BT601, ChromaSiting::Center),
       "Y'CbCr 4:2:0 8-bit BT.601 full range chroma centred"},
      {planesOf(10, 1, 0, false, false, YCbCrMatrix::BT709, ChromaSiting::Unknown),
       "Y'CbCr 4:2:2 10-bit BT.709 limited range"},
      {planesOf(12, 0, 0, false, true, YCbCrMatrix::BT2020NCL, ChromaSiting::TopLeft),
       "Y'CbCr 4:4:4 12-bit BT.2020 NCL full range chroma top-left"},
      {planesOf(8, 0, 1, false, true, YCbCrMatrix::BT470BG, ChromaSiting::Left),
       "Y'CbCr 4:4:0 8-bit BT.601 full range chroma left"},
      {planesOf(8, 0, 0, true, false, YCbCrMatrix::Unspecified, ChromaSiting::Unknown),
       "Y'CbCr 4:0:0 8-bit matrix unspecified limited range"},
  };
  for (const Case& c : cases) EXPECT_EQ(planeSignalling(c.p), c.text);
  EXPECT_EQ(matrixName(static_cast<YCbCrMatrix>(3)), "matrix 3");  // reserved
  EXPECT_EQ(matrixName(YCbCrMatrix::ICtCp), "ICtCp");
}

// Each pixel reads the luma sample at its own place and the chroma samples
// whose area holds it: x >> shiftX, y >> shiftY.
TEST(PlaneText, SamplesAreTheLumaAndTheChromaWhoseAreaHoldsThePixel) {
  struct Case {
    uint8_t bits, sx, sy;
    bool mono;
    int64_t x, y;
    std::string text;
  };
  const Case cases[] = {
      {8, 1, 1, false, 3, 2, "Y'CbCr 32 111 211"},
      {8, 1, 1, false, 2, 3, "Y'CbCr 23 111 211"},
      {8, 1, 0, false, 3, 2, "Y'CbCr 32 112 212"},
      {8, 0, 1, false, 3, 3, "Y'CbCr 33 131 231"},
      {8, 0, 0, false, 1, 2, "Y'CbCr 12 112 212"},
      {10, 1, 1, false, 3, 3, "Y'CbCr 132 444 844"},
      {8, 0, 0, true, 2, 1, "Y 21"},
  };
  for (const Case& c : cases) {
    const Planes p = planesOf(c.bits, c.sx, c.sy, c.mono, true, YCbCrMatrix::BT601, ChromaSiting::Unknown);
    EXPECT_EQ(planeSamplesText(p, c.x, c.y), c.text) << c.x << "," << c.y;
  }
  EXPECT_EQ(planeDashesText(planesOf(8, 1, 1, false, true, YCbCrMatrix::BT601, ChromaSiting::Unknown)), "Y'CbCr - - -");
  EXPECT_EQ(planeDashesText(planesOf(8, 0, 0, true, true, YCbCrMatrix::BT601, ChromaSiting::Unknown)), "Y -");
}

// A 4 x 4 RGB image with 4:2:0 planes, viewed at 1x in a 100 x 100 frame.
std::shared_ptr<Glimmer> planarViewer(bool alpha = false) {
  Image img = randomImage(4, 4, 7, !alpha);
  img.samples.format.channels = alpha ? 4 : 3;
  addPlanes(img, 8, 1, 1);
  img.planes.matrix = YCbCrMatrix::BT601;
  img.planes.siting = ChromaSiting::Center;
  auto g = NewViewer(std::move(img), {"jpeg"});
  drawFrameOf(*g, 100, 100);
  return g;
}

TEST(Inspector, PlanesFollowTheValuesAndTheirSignallingTheImage) {
  auto g = planarViewer();
  g->MouseIn({{50.5f, 50.5f}});  // pixel (2, 2)
  ASSERT_TRUE(g->mouseInImg && g->mouseImgX == 2 && g->mouseImgY == 2);
  const uint8_t* px = g->nrgba().row(2) + 2 * 4;
  char rgb[64];
  std::snprintf(rgb, sizeof rgb, "8-bit RGB %02X %02X %02X (%u %u %u)", px[0], px[1], px[2], px[0], px[1], px[2]);
  std::optional<InspectorLine> line = inspectorLine(*g);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->values, std::string(rgb) + " Y'CbCr 22 111 211");
  EXPECT_EQ(line->image, "jpeg 4x4 RGB 8-bit integer, Y'CbCr 4:2:0 8-bit BT.601 full range chroma centred");
  g->MouseOut();
  line = inspectorLine(*g);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->values, "8-bit RGB -- -- -- (- - -) Y'CbCr - - -");
}

TEST(Channels, EachImageOffersItsOwnChannelsThenAlpha) {
  struct Case {
    const char* what;
    uint8_t channels;
    bool planes, mono;
    std::vector<Channel> want;
  };
  using C = Channel;
  const Case cases[] = {
      {"RGB", 3, false, false, {C::R, C::G, C::B}},
      {"RGBA", 4, false, false, {C::R, C::G, C::B, C::A}},
      {"grey", 1, false, false, {}},
      {"grey and alpha", 2, false, false, {C::A}},
      {"planes", 3, true, false, {C::Y, C::Cb, C::Cr}},
      {"planes and alpha", 4, true, false, {C::Y, C::Cb, C::Cr, C::A}},
      {"monochrome planes", 1, true, true, {C::Y}},
  };
  for (const Case& c : cases) {
    Image img = solidImage(3, 3, {1, 2, 3, 4});
    img.samples.format.channels = c.channels;
    if (c.planes) addPlanes(img, 8, 1, 1, c.mono);
    EXPECT_EQ(channelsOf(img), c.want) << c.what;
  }
}

// The frame at 1x: pixel (x, y) of the image at frame (48 + x, 48 + y).
Rgba shown(Glimmer& g, int64_t x, int64_t y) {
  Image f = g.generateImage(100, 100);
  return pixelAt(f, 48 + x, 48 + y);
}

// C steps through Y, Cb, Cr and A, each as opaque grey of its samples (chroma
// repeated over its 2 x 2 pixels), then back to the very frame it started
// from; the inspector names the channel and its values stay the pixel's.
TEST(Channels, CycleShowsEachChannelAsGreyThenTheSameColourFrame) {
  auto g = planarViewer(true);
  const Image before = g->generateImage(100, 100);
  setOption(*g, &ViewOptions::inspector, true);
  std::vector<std::string> images;
  g->SetInspectorCallback([&](const InspectorLine* l) { images.push_back(l ? l->image : "off"); });
  images.clear();
  g->MouseIn({{49.5f, 50.5f}});  // pixel (1, 2)
  const std::string values = inspectorLine(*g)->values;
  struct Step {
    Channel c;
    std::string name;
    uint8_t at12, at32;  // the grey of pixels (1, 2) and (3, 2)
  };
  const uint8_t a12 = g->nrgba().row(2)[1 * 4 + 3], a32 = g->nrgba().row(2)[3 * 4 + 3];
  const Step steps[] = {{Channel::Y, "Y", 12, 32},
                        {Channel::Cb, "Cb", 101, 111},
                        {Channel::Cr, "Cr", 201, 211},
                        {Channel::A, "A", a12, a32}};
  for (const Step& s : steps) {
    press(*g, nextChannel);
    EXPECT_EQ(g->look().channel, s.c) << s.name;
    EXPECT_EQ(shown(*g, 1, 2), (Rgba{s.at12, s.at12, s.at12, 255})) << s.name;
    EXPECT_EQ(shown(*g, 3, 2), (Rgba{s.at32, s.at32, s.at32, 255})) << s.name;
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.back(),
              "jpeg 4x4 RGBA 8-bit integer, Y'CbCr 4:2:0 8-bit BT.601 full range chroma centred, channel " + s.name);
    EXPECT_EQ(inspectorLine(*g)->values, values) << s.name;
  }
  press(*g, nextChannel);
  EXPECT_EQ(g->look().channel, Channel::Colour);
  EXPECT_EQ(g->look().grey, nullptr);
  const Image after = g->generateImage(100, 100);
  EXPECT_EQ(std::memcmp(before.pixels.data(), after.pixels.data(), before.pixels.size()), 0);
  EXPECT_EQ(images.back(), "jpeg 4x4 RGBA 8-bit integer, Y'CbCr 4:2:0 8-bit BT.601 full range chroma centred");
}

// R, G and B of an image without planes are the raster's bytes; samples
// deeper than 8 bits in planes show their top 8 bits.
TEST(Channels, RasterChannelsAndDeepPlanesAsGrey) {
  Image img = randomImage(4, 4, 3, true);
  img.samples.format.channels = 3;
  auto g = NewViewer(std::move(img));
  drawFrameOf(*g, 100, 100);
  for (int k = 0; k < 3; ++k) {
    press(*g, nextChannel);
    const uint8_t v = g->nrgba().row(3)[2 * 4 + k];
    EXPECT_EQ(shown(*g, 2, 3), (Rgba{v, v, v, 255})) << k;
  }
  Image deep = solidImage(4, 4, {0, 0, 0, 255});
  deep.samples.format.channels = 3;
  addPlanes(deep, 10, 1, 1);  // Y (3, 1) is 31 * 4, Cr (1, 0) 210 * 4
  auto d = NewViewer(std::move(deep));
  drawFrameOf(*d, 100, 100);
  press(*d, nextChannel);
  EXPECT_EQ(shown(*d, 3, 1), (Rgba{31, 31, 31, 255}));
  press(*d, nextChannel);
  press(*d, nextChannel);
  EXPECT_EQ(shown(*d, 3, 1), (Rgba{210, 210, 210, 255}));
}

// A channel carried to an image without it falls back to colour; a grey
// image without alpha has no channel to show and C does nothing.
TEST(Channels, MissingChannelsGiveColour) {
  auto g = planarViewer();
  setOption(*g, &ViewOptions::channel, Channel::R);
  EXPECT_EQ(g->look().channel, Channel::Colour);
  setOption(*g, &ViewOptions::channel, Channel::Cr);
  EXPECT_EQ(g->look().channel, Channel::Cr);
  setOption(*g, &ViewOptions::channel, Channel::A);
  EXPECT_EQ(g->look().channel, Channel::Colour);
  Image grey = solidImage(2, 2, {9, 9, 9, 255});
  grey.samples.format.channels = 1;
  auto h = NewViewer(std::move(grey));
  press(*h, nextChannel);
  EXPECT_EQ(h->look().channel, Channel::Colour);
}

// With a plane shown, V writes that plane's samples: an 8-bit plane's
// values are written, inked and placed as a grey image holding those
// samples would have them.
TEST(Channels, ValuesOfTheShownPlane) {
  auto g = planarViewer();
  g->zoomIdx = 8;  // 64x
  drawFrameOf(*g, 300, 260);
  const FramePlan p = planFrame(4, 4, 64, g->panX, g->panY, 300, 260);
  for (Channel c : {Channel::Y, Channel::Cb, Channel::Cr}) {
    SCOPED_TRACE(channelName(c));
    ViewOptions o;
    o.channel = c;
    o.values = true;
    g->SetOptions(o);
    const Image got = g->generateImage(300, 260);
    // The grey picture, and the same values drawn as those of a grey image.
    const Image& grey = *g->look().grey;
    Image samples = withFormat(solidImage(4, 4, {}), {1, 8, SampleType::U8});
    std::memcpy(samples.pixels.data(), grey.pixels.data(), grey.pixels.size());
    o.values = false;
    g->SetOptions(o);
    Image want = g->generateImage(300, 260);
    drawValues(samples, samples, Channel::Colour, p, false, want);
    EXPECT_EQ(std::memcmp(got.pixels.data(), want.pixels.data(), got.pixels.size()), 0);
  }
}

}  // namespace
}  // namespace glimm
