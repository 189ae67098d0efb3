// The difference from the kept reference: its frames from the files' own
// samples, the mode and gain keys, the readout and metrics it brings, and
// the jump to the next differing pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "viewer/difference.h"
#include "viewer/glimmer.h"
#include "viewer/inspector.h"
#include "viewer/metrics.h"
#include "viewer/overlay.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::press;
using test::setOption;

using test::deepImage;
using test::drawFrameOf;
using test::Lines;
using test::pixelAt;
using test::setPixel;
using test::solidImage;
using test::withFormat;
using test::withPlanes;

// The frame of cur against ref laid out at 1x (or zoom) from the frame's top-left corner.
Image differenceFrame(const Image& cur, const Image& ref, DiffMode m, int64_t gain, double zoom = 1,
                      Channel c = Channel::Colour, bool diverging = false) {
  // Panned so that the image's top-left corner is the frame's.
  const double panX = -(8 - static_cast<double>(cur.width) * zoom) / 2;
  const double panY = -(8 - static_cast<double>(cur.height) * zoom) / 2;
  const FramePlan p = planFrame(cur.width, cur.height, zoom, panX, panY, 8, 8);
  Image out = newFrame(8, 8);
  drawDifference(cur, ref, p, m, gain, c, diverging, out);
  return out;
}

TEST(Difference, FramesFromTheSamples) {
  const Rgba black{0, 0, 0, 255}, grey{diffZero, diffZero, diffZero, 255}, back{bg[0], bg[1], bg[2], bg[3]};
  const Image rgb = withFormat(solidImage(2, 1, {100, 100, 100, 255}), {3, 8, SampleType::U8});
  Image off = withFormat(solidImage(2, 1, {100, 100, 100, 255}), {3, 8, SampleType::U8});
  setPixel(off, 1, 0, {99, 102, 100, 255});  // image - reference: +1 -2 0
  const Image deep = deepImage<uint16_t>({3, 16, SampleType::U16}, {100 * 257 + 1, 100 * 257, 100 * 257});
  const Image f1 = deepImage<float>({1, 32, SampleType::F32}, {NAN});
  const Image f2 = deepImage<float>({1, 32, SampleType::F32}, {NAN});
  const Image f3 = deepImage<float>({1, 32, SampleType::F32}, {INFINITY});
  struct Case {
    const char* name;
    const Image& cur;
    const Image& ref;
    DiffMode mode;
    int64_t gain;
    Rgba first, second;  // pixels (0, 0) and (1, 0)
  };
  const Case cases[] = {
      {"absolute x1", rgb, off, DiffMode::Absolute, 0, black, {1, 2, 0, 255}},
      {"absolute x8", rgb, off, DiffMode::Absolute, 3, black, {8, 16, 0, 255}},
      {"absolute saturates", rgb, off, DiffMode::Absolute, 8, black, {255, 255, 0, 255}},
      {"signed x128: lighter where larger", rgb, off, DiffMode::Signed, 7, grey, {192, 1, 128, 255}},
      // deepImage's pixel (0, 0) is 0 against 100: fully different at this gain.
      {"16-bit against its 8-bit encode", deep, rgb, DiffMode::Absolute, 16, {255, 255, 255, 255}, {255, 0, 0, 255}},
      {"NaN against NaN is equal", f1, f2, DiffMode::Absolute, 0, black, black},
      {"inf against NaN differs fully", f3, f2, DiffMode::Absolute, 0, black, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image out = differenceFrame(c.cur, c.ref, c.mode, c.gain);
    EXPECT_EQ(pixelAt(out, 0, 0), c.first);
    EXPECT_EQ(pixelAt(out, 1, 0), c.second);
    EXPECT_EQ(pixelAt(out, 2, 0), back);
  }
  // One channel alone: G's difference as grey.
  EXPECT_EQ(pixelAt(differenceFrame(rgb, off, DiffMode::Absolute, 0, 1, Channel::G), 1, 0), (Rgba{2, 2, 2, 255}));
}

// The signed difference through coolwarm when false colour asks for the
// diverging map: -m .. m (m = peak / 2^gain) over the map as matplotlib
// maps it, the channel of largest magnitude in colour; the inspector line
// names the range.
TEST(Difference, SignedThroughCoolwarm) {
  const Image rgb = withFormat(solidImage(2, 1, {100, 100, 100, 255}), {3, 8, SampleType::U8});
  Image off = withFormat(solidImage(2, 1, {100, 100, 100, 255}), {3, 8, SampleType::U8});
  setPixel(off, 1, 0, {99, 102, 100, 255});  // image - reference: +1 -2 0
  auto entry = [](size_t i) {
    const auto& c = coolwarmMap()[i];
    return Rgba{c[0], c[1], c[2], 255};
  };
  struct Case {
    const char* name;
    int64_t gain;
    Channel channel;
    Rgba first, second;
  };
  const Case cases[] = {
      // -2 of -255 .. 255: t = 0.5 - 2 / 510, entry floor(256 t) = 126.
      {"x1: the largest magnitude, -2", 0, Channel::Colour, entry(128), entry(126)},
      {"x1: R alone, +1", 0, Channel::R, entry(128), entry(128)},
      {"x128: beyond the range, the map's end", 7, Channel::Colour, entry(128), entry(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image out = differenceFrame(rgb, off, DiffMode::Signed, c.gain, 1, c.channel, true);
    EXPECT_EQ(pixelAt(out, 0, 0), c.first);
    EXPECT_EQ(pixelAt(out, 1, 0), c.second);
  }
  // The absolute difference keeps its grey levels.
  EXPECT_EQ(pixelAt(differenceFrame(rgb, off, DiffMode::Absolute, 0, 1, Channel::Colour, true), 1, 0),
            (Rgba{1, 2, 0, 255}));
  Glimmer g(makePicture(withFormat(solidImage(2, 1, {100, 100, 100, 255}), {3, 8, SampleType::U8})));
  g.SetReference(makePicture(std::move(off)));
  ViewOptions o;
  o.inspector = true, o.difference = DiffMode::Signed, o.diffGain = 1, o.falseColour = FalseColour::Diverging;
  g.SetOptions(o);
  EXPECT_EQ(inspectorLine(g)->image, "signed difference x2, false colour coolwarm -127.5 .. 127.5");
}

TEST(Difference, CommonAreaAndTheMostDifferentPixelBelowOneX) {
  Image cur = solidImage(4, 4, {10, 10, 10, 255});
  Image ref = solidImage(4, 2, {10, 10, 10, 255});
  setPixel(ref, 1, 1, {10, 13, 10, 255});
  setPixel(ref, 0, 0, {11, 10, 10, 255});
  // At 1x: rows 2 and 3 lie outside the reference.
  const Image one = differenceFrame(cur, ref, DiffMode::Absolute, 0);
  EXPECT_EQ(pixelAt(one, 1, 1), (Rgba{0, 3, 0, 255}));
  EXPECT_EQ(pixelAt(one, 0, 3), (Rgba{bg[0], bg[1], bg[2], 255}));
  // At 1/2x the 2x2 block at the top-left shows its largest difference.
  const Image half = differenceFrame(cur, ref, DiffMode::Absolute, 0, 0.5);
  EXPECT_EQ(pixelAt(half, 0, 0), (Rgba{0, 3, 0, 255}));
  EXPECT_EQ(pixelAt(half, 1, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(half, 0, 1), (Rgba{bg[0], bg[1], bg[2], 255}));
}

// Two 8-bit images are searched on their bytes below 1x; the same pair held
// as 16-bit samples (v * 257) goes the general way: the frames agree.
TEST(Difference, BytePathAgreesWithTheGeneralOne) {
  auto deep = [](const Image& img) {
    Image out = test::randomImage(img.width, img.height, 0);
    std::memcpy(out.pixels.data(), img.pixels.data(), img.pixels.size());
    EXPECT_FALSE(allocateSamples(out, {4, 16, SampleType::U16}));
    auto* s = reinterpret_cast<uint16_t*>(out.samples.data.data());
    for (size_t i = 0; i < img.pixels.size(); ++i) s[i] = static_cast<uint16_t>(img.pixels.data()[i] * 257);
    return out;
  };
  const Image a = test::randomImage(41, 29, 5);
  Image b = test::randomImage(41, 29, 5);
  for (size_t i = 0; i < b.pixels.size(); i += 37) b.pixels.data()[i] ^= static_cast<uint8_t>(i % 7 + 1);
  const Image a16 = deep(a), b16 = deep(b);
  for (double zoom : {0.25, 0.5, 1.0}) {
    for (DiffMode m : {DiffMode::Absolute, DiffMode::Signed}) {
      SCOPED_TRACE(std::to_string(zoom) + (m == DiffMode::Signed ? " signed" : " absolute"));
      const Image bytes = differenceFrame(a, b, m, 3, zoom);
      const Image general = differenceFrame(a16, b16, m, 3, zoom);
      EXPECT_TRUE(std::equal(bytes.pixels.data(), bytes.pixels.data() + bytes.pixels.size(), general.pixels.data()));
    }
  }
}

struct Pair {
  std::shared_ptr<Glimmer> cur, ref;
  Lines lines;
  std::vector<InspectorLine> sent;
};

// A 6x4 pair differing at (4, 1) and (2, 3), viewed at 1x in 100x100.
std::unique_ptr<Pair> pair() {
  auto p = std::make_unique<Pair>();
  Image a = solidImage(6, 4, {50, 60, 70, 255}), b = solidImage(6, 4, {50, 60, 70, 255});
  setPixel(b, 4, 1, {50, 61, 70, 255});
  setPixel(b, 2, 3, {49, 60, 70, 255});
  p->cur = NewViewer(std::move(a));
  p->ref = NewViewer(std::move(b));
  drawFrameOf(*p->cur, 100, 100);
  p->lines.attach(*p->cur);
  p->cur->SetInspectorCallback([q = p.get()](const InspectorLine* l) {
    if (l) q->sent.push_back(*l);
  });
  return p;
}

TEST(Difference, KeysModesAndGain) {
  auto p = pair();
  Glimmer& g = *p->cur;
  press(g, nextDifference);
  EXPECT_EQ(g.Difference(), DiffMode::Off) << "no reference";
  g.SetReference(p->ref->picture());
  const DiffMode cycle[] = {DiffMode::Absolute, DiffMode::Signed, DiffMode::Off, DiffMode::Absolute};
  for (DiffMode m : cycle) {
    press(g, nextDifference);
    EXPECT_EQ(g.Difference(), m);
  }
  // The exposure keys step the gain while the difference is shown.
  press(g, stopDown);
  EXPECT_EQ(g.Options().diffGain, 0);
  press(g, stopUp), press(g, stopUp);
  EXPECT_EQ(g.Options().diffGain, 2);
  EXPECT_EQ(pixelAt(g.generateImage(100, 100), 47 + 4, 48 + 1), (Rgba{0, 4, 0, 255}));
  // Flip and difference exclude each other; forgetting the reference ends both.
  g.ToggleFlip();
  EXPECT_TRUE(g.Flipped());
  EXPECT_EQ(g.Difference(), DiffMode::Off);
  press(g, nextDifference);
  EXPECT_FALSE(g.Flipped());
  EXPECT_EQ(g.Difference(), DiffMode::Absolute);
  g.SetReference(nullptr);
  EXPECT_EQ(g.Difference(), DiffMode::Off);
}

TEST(Difference, ReadoutGivesBothValuesTheDifferenceAndTheMetrics) {
  auto p = pair();
  Glimmer& g = *p->cur;
  setOption(g, &ViewOptions::inspector, true);
  g.SetReference(p->ref->picture());
  press(g, nextDifference);
  g.MouseMoved({{47.5f + 4, 48.5f + 1}});
  ASSERT_FALSE(p->sent.empty());
  const InspectorLine& l = p->sent.back();
  EXPECT_EQ(l.values,
            "8-bit RGBA 32 3C 46 FF (50 60 70 255) | reference 32 3D 46 FF (50 61 70 255) | difference 0 -1 0 0");
  EXPECT_EQ(l.image, "difference x1");
  // The largest difference's place as the status line names pixels: rows
  // from the bottom, then from the top.
  Metrics m = compareImages(g.nrgba(), p->ref->nrgba(), false);
  ASSERT_EQ(m.maxY, 1);
  EXPECT_EQ(l.metrics, metricsText(m).replace(metricsText(m).find("at 4,1"), 6, "at 4,2"));
  g.ToggleFlipY();
  EXPECT_EQ(p->sent.back().metrics, metricsText(m));
  press(g, nextDifference);
  EXPECT_EQ(p->sent.back().image, "signed difference x1");
  press(g, nextDifference);
  EXPECT_TRUE(p->sent.back().metrics.empty());
  EXPECT_EQ(p->sent.back().image, "6x4 RGBA 8-bit integer | reference kept");
}

TEST(Difference, NextDifferenceCentresEachInScanOrderAndWraps) {
  auto p = pair();
  Glimmer& g = *p->cur;
  EXPECT_FALSE(g.NextDifference()) << "no reference";
  g.SetReference(p->ref->picture());
  g.ZoomIn(), g.ZoomIn();  // 4x
  drawFrameOf(g, 100, 100);
  const std::pair<int64_t, int64_t> want[] = {{4, 1}, {2, 3}, {4, 1}};
  for (auto [x, y] : want) {
    ASSERT_TRUE(g.NextDifference());
    EXPECT_TRUE(g.mouseInImg);
    EXPECT_EQ(g.mouseImgX, x);
    EXPECT_EQ(g.mouseImgY, y);
    // The pixel is drawn around the view's centre.
    const Image f = g.generateImage(100, 100);
    EXPECT_EQ(pixelAt(f, 50, 50), test::pixelAt(g.nrgba(), x, y));
    ASSERT_FALSE(p->lines.got.empty());
    std::string at = "[";  // appended: GCC 12 warns falsely on a literal before a temporary
    at.append(std::to_string(x)).append(",").append(std::to_string(3 - y)).append("]");
    EXPECT_NE(p->lines.got.back().find(at), std::string::npos) << p->lines.got.back();
  }
  // Kept as its own reference, nothing differs and nothing moves.
  g.SetReference(g.picture());
  const double panX = g.panX, panY = g.panY;
  EXPECT_FALSE(g.NextDifference());
  EXPECT_EQ(g.panX, panX);
  EXPECT_EQ(g.panY, panY);
}

// With Y, Cb or Cr shown and alike planes in both, the difference is that
// plane's, each chroma sample over the 2x2 pixels it covers, and the
// readout adds the planes' differences; planes that differ in layout fall
// back to colour.
TEST(Difference, OneOfTheCodecsPlanes) {
  const auto y = [](int64_t x, int64_t yy) { return static_cast<int>(40 + x + 8 * yy); };
  const auto c = [](int64_t, int64_t) { return 128; };
  const auto yOff = [&](int64_t x, int64_t yy) { return y(x, yy) + (x == 1 && yy == 0 ? 3 : 0); };
  const auto cbOff = [](int64_t x, int64_t) { return x == 1 ? 126 : 128; };
  auto g = NewViewer(withPlanes(4, 2, 8, 1, y, c, c));
  auto ref = NewViewer(withPlanes(4, 2, 8, 1, yOff, cbOff, c));
  auto other = NewViewer(withPlanes(4, 2, 8, 0, yOff, cbOff, c));  // 4:4:4
  drawFrameOf(*g, 100, 100);
  g->SetReference(ref->picture());
  press(*g, nextDifference);
  press(*g, stopUp), press(*g, stopUp), press(*g, stopUp), press(*g, stopUp), press(*g, stopUp);  // x32
  const int64_t ox = 48, oy = 49;  // the 4x2 image's top-left at 1x in 100x100
  struct Case {
    Channel channel;
    Rgba at[4];  // pixels (0, 0), (1, 0), (2, 0), (3, 1)
  };
  const Rgba black{0, 0, 0, 255}, y96{96, 96, 96, 255}, c64{64, 64, 64, 255};
  const Case cases[] = {
      {Channel::Y, {black, y96, black, black}},
      {Channel::Cb, {black, black, c64, c64}},  // the right-hand chroma sample covers x 2..3, both rows
      {Channel::Cr, {black, black, black, black}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(channelName(k.channel));
    setOption(*g, &ViewOptions::channel, k.channel);
    ASSERT_EQ(g->look().channel, k.channel);
    const Image f = g->generateImage(100, 100);
    const std::pair<int64_t, int64_t> px[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixelAt(f, ox + px[i].first, oy + px[i].second), k.at[i]) << i;
  }
  setOption(*g, &ViewOptions::inspector, true);
  std::string values;
  g->SetInspectorCallback([&](const InspectorLine* l) { values = l ? l->values : ""; });
  g->MouseMoved({{ox + 2.5f, oy + 0.5f}});
  EXPECT_NE(values.find("| difference 0 0 0, Y'CbCr 0 +2 0"), std::string::npos) << values;
  // Planes of another layout: the colour difference (the rasters are equal).
  g->SetReference(other->picture());
  setOption(*g, &ViewOptions::channel, Channel::Y);
  EXPECT_EQ(pixelAt(g->generateImage(100, 100), ox + 1, oy), black);
}

// With V on, each large pixel of the difference gets its differences
// written in it, as a float image of them would.
TEST(Difference, ValuesAreTheDifferences) {
  auto g = NewViewer(withFormat(solidImage(2, 1, {10, 10, 10, 255}), {1, 8, SampleType::U8}));
  Image b = withFormat(solidImage(2, 1, {10, 10, 10, 255}), {1, 8, SampleType::U8});
  setPixel(b, 0, 0, {11, 11, 11, 255});
  auto ref = NewViewer(std::move(b));
  g->SetReference(ref->picture());
  press(*g, nextDifference);
  g->zoomIdx = 9;  // 128x: a float's value fits
  const Image plain = g->generateImage(300, 200);
  setOption(*g, &ViewOptions::values, true);
  const Image got = g->generateImage(300, 200);
  // The same frame with the values of a float image holding -1 and 0 drawn over it.
  Image want = newFrame(300, 200);
  std::memcpy(want.pixels.data(), plain.pixels.data(), plain.pixels.size());
  Image diff = solidImage(2, 1, {0, 0, 0, 255});  // dark, as the frame is there: white ink
  ASSERT_FALSE(allocateSamples(diff, {1, 32, SampleType::F32}));
  const float v[2] = {-1, 0};
  std::memcpy(diff.samples.data.data(), v, sizeof v);
  drawValues(diff, diff, Channel::Colour, planFrame(2, 1, 128, g->panX, g->panY, 300, 200), false, want);
  EXPECT_FALSE(std::equal(got.pixels.data(), got.pixels.data() + got.pixels.size(), plain.pixels.data()));
  EXPECT_TRUE(std::equal(got.pixels.data(), got.pixels.data() + got.pixels.size(), want.pixels.data()));
}

// The metrics, the colour conversion and turning are the long pieces of
// work: they go through the viewer's runLong, which the shell points at the window's
// busy runner, and the results land once it returns.
TEST(Difference, LongWorkGoesThroughRunLong) {
  // A pair of files that name sRGB (converted when managed) and an EXIF
  // orientation (turned when applied).
  auto tagged = [](Image img) {
    img.meta.colour.srgbIntent = 0;
    img.meta.exifOrientation = 6;
    return img;
  };
  Image b = solidImage(6, 4, {50, 60, 70, 255});
  setPixel(b, 4, 1, {50, 61, 70, 255});
  auto cur = NewViewer(tagged(solidImage(6, 4, {50, 60, 70, 255})));
  auto ref = makePicture(tagged(std::move(b)));
  Glimmer& g = *cur;
  int calls = 0;
  g.runLong = [&](const std::function<void()>& work) {
    if (++calls == 1) {
      EXPECT_FALSE(g.PairMetrics()) << "results land after the work";
    }
    work();
  };
  g.SetReference(ref);
  EXPECT_EQ(calls, 0) << "nothing to make: the reference is shared as it is";
  press(g, nextDifference);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(g.PairMetrics());
  press(g, nextDifference);  // signed: the same pair, nothing to work out again
  EXPECT_EQ(calls, 1);
  press(g, toggled<&ViewOptions::colourManaged>);
  EXPECT_EQ(calls, 2);
  // Turning by the EXIF orientation: the turns and the conversion of the
  // turned image in one piece, then the metrics of the turned pair.
  press(g, toggled<&ViewOptions::oriented>);
  EXPECT_EQ(g.imgW, 4);
  EXPECT_EQ(calls, 4);
}

}  // namespace
}  // namespace glimm
