// What is drawn depends on the picture and the options alone: a view that
// reached them by a frame step, a new file, a flip to the reference and back,
// or options set in another order draws the same frames and says the same
// lines as a fresh view made from that picture with those options.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "color/exposure.h"
#include "viewer/inspector.h"
#include "viewer/look.h"
#include "viewer/status.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::drawFrameOf;
using test::randomImage;
using test::setOption;
using test::withPlanes;

// An 8-bit RGBA picture with 4:2:0 planes, an EXIF orientation and a colour
// description that colour management converts (Display P3).
PicturePtr planar(uint32_t seed) {
  Image img = withPlanes(
      6, 4, 8, 1, [seed](int64_t x, int64_t y) { return static_cast<int>((seed * 37 + x * 11 + y * 5) % 256); },
      [seed](int64_t x, int64_t y) { return static_cast<int>((seed * 13 + x * 50 + y * 7) % 256); },
      [seed](int64_t x, int64_t y) { return static_cast<int>((seed * 71 + x * 3 + y * 90) % 256); });
  const Image noise = randomImage(6, 4, seed);
  std::memcpy(img.pixels.data(), noise.pixels.data(), img.pixels.size());
  img.samples.format = {4, 8, SampleType::U8};
  img.meta.exifOrientation = 6;
  img.meta.colour.hasCicp = true;
  img.meta.colour.primaries = 12;
  img.meta.colour.transfer = 13;
  img.meta.colour.matrix = 1;
  return makePicture(std::move(img), {"jpeg", seed, 3, 40});
}

// A float RGBA picture (its raster made at exposure 0, as decoders make it)
// with an EXIF orientation.
PicturePtr floating(uint32_t seed) {
  Image img = randomImage(6, 4, seed);
  EXPECT_FALSE(allocateSamples(img, {4, 32, SampleType::F32}));
  auto* s = reinterpret_cast<float*>(img.samples.data.data());
  for (int64_t i = 0; i < 6 * 4 * 4; ++i) s[i] = static_cast<float>((i * 7 + seed * 3) % 23) / 16.0f;
  exposeRaster(img, 0);
  img.meta.exifOrientation = 8;
  return makePicture(std::move(img), {"exr", seed, 3, 0});
}

// A float RGB picture of a file with channel groups, as the OpenEXR
// decoder makes one: N (three floats), Z (one half, with data over part of
// the image only) and vel (two halfs) beside its RGB.
PicturePtr layered(uint32_t seed) {
  Image img = randomImage(6, 4, seed, true);
  EXPECT_FALSE(allocateSamples(img, {3, 32, SampleType::F32}));
  auto* s = reinterpret_cast<float*>(img.samples.data.data());
  for (int64_t i = 0; i < 6 * 4 * 3; ++i) s[i] = static_cast<float>((i * 5 + seed) % 19) / 8.0f;
  exposeRaster(img, 0);
  auto group = [&](std::string name, std::string label, std::vector<SampleType> types, uint8_t samples, Rect area) {
    ChannelGroup g;
    g.name = std::move(name), g.label = std::move(label), g.types = types;
    const bool halfs = types[0] == SampleType::F16;
    g.format = {samples, static_cast<uint8_t>(halfs ? 16 : 32), halfs ? SampleType::F16 : SampleType::F32};
    g.x = area.x, g.y = area.y, g.width = area.width, g.height = area.height;
    for (size_t c = 0; c < types.size(); ++c) {
      g.channels.push_back(g.name + "." + std::to_string(c));
      g.slots.push_back(static_cast<uint8_t>(c));
      const size_t n = static_cast<size_t>(area.width * area.height);
      EXPECT_TRUE(g.planes.emplace_back().allocate(n * (halfs ? 2 : 4)));
      for (size_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(static_cast<int>((i * 3 + c * 7 + seed) % 17) - 8) / 4.0f;
        if (halfs) {
          const uint16_t bits = static_cast<uint16_t>(0x3c00 + ((i * 97 + c * 13 + seed) % 900));  // 1 .. 1.88
          std::memcpy(g.planes.back().data() + i * 2, &bits, 2);
        } else {
          std::memcpy(g.planes.back().data() + i * 4, &v, 4);
        }
      }
    }
    img.groups.push_back(std::move(g));
  };
  ChannelGroup rgb;
  rgb.name = rgb.label = "RGB", rgb.channels = {"R", "G", "B"}, rgb.slots = {0, 1, 2};
  rgb.types.assign(3, SampleType::F32), rgb.format = img.samples.format, rgb.width = 6, rgb.height = 4;
  img.groups.push_back(std::move(rgb));
  group("N", "N.xyz", {SampleType::F32, SampleType::F32, SampleType::F32}, 3, {0, 0, 6, 4});
  group("Z", "Z", {SampleType::F16}, 1, {1, 1, 3, 2});
  group("vel", "vel.uv", {SampleType::F16, SampleType::F16}, 3, {0, 0, 6, 4});
  return makePicture(std::move(img), {"exr", seed, 3, 0});
}

struct Seen {
  std::vector<Image> frames;
  std::vector<std::string> lines;
};

// Frames at 1x and at 64x (where values are written), the status line and
// the inspector line, with the pointer on a pixel.
Seen seen(Glimmer& g) {
  Seen s;
  for (int64_t zoom : {2, 8}) {
    g.zoomIdx = zoom;
    g.panX = g.panY = 0;
    drawFrameOf(g, 160, 120);
    g.MouseMoved({{80.5f, 60.5f}});
    s.frames.push_back(g.generateImage(160, 120));
    s.lines.push_back(statusLine(g).value_or("none"));
    const std::optional<InspectorLine> l = inspectorLine(g);
    s.lines.push_back(l ? l->values + " / " + l->image + " / " + l->metrics : "none");
  }
  return s;
}

void expectSame(const Seen& got, const Seen& want) {
  EXPECT_EQ(got.lines, want.lines);
  ASSERT_EQ(got.frames.size(), want.frames.size());
  for (size_t i = 0; i < got.frames.size(); ++i) {
    ASSERT_EQ(got.frames[i].pixels.size(), want.frames[i].pixels.size());
    EXPECT_EQ(std::memcmp(got.frames[i].pixels.data(), want.frames[i].pixels.data(), got.frames[i].pixels.size()), 0)
        << "frame " << i;
  }
}

// A fresh view of pic, with ref kept when given, and options o.
std::shared_ptr<Glimmer> fresh(const PicturePtr& pic, const ViewOptions& o, const PicturePtr& ref = nullptr) {
  auto g = std::make_shared<Glimmer>(pic);
  g->SetReference(ref);
  g->SetOptions(o);
  return g;
}

struct Case {
  const char* name;
  PicturePtr (*picture)(uint32_t);
  ViewOptions options;
};

std::vector<Case> cases() {
  std::vector<Case> cs;
  auto add = [&](const char* name, PicturePtr (*pic)(uint32_t), auto edit) {
    ViewOptions o;
    edit(o);
    cs.push_back({name, pic, o});
  };
  add("plain", planar, [](ViewOptions&) {});
  add("inspector", planar, [](ViewOptions& o) { o.inspector = true; });
  add("values", planar, [](ViewOptions& o) { o.values = o.inspector = true; });
  add("checks", planar, [](ViewOptions& o) { o.checks = true; });
  add("turned", planar, [](ViewOptions& o) { o.oriented = o.inspector = true; });
  add("managed", planar, [](ViewOptions& o) { o.colourManaged = o.inspector = true; });
  add("channel R", planar, [](ViewOptions& o) { o.channel = Channel::R; });
  add("channel Cb, values", planar, [](ViewOptions& o) { o.channel = Channel::Cb, o.values = true; });
  add("channel A", planar, [](ViewOptions& o) { o.channel = Channel::A; });
  add("everything", planar, [](ViewOptions& o) {
    o.inspector = o.values = o.checks = o.oriented = o.colourManaged = true;
    o.channel = Channel::Y;
  });
  add("channel G, false colour", planar, [](ViewOptions& o) {
    o.channel = Channel::G, o.falseColour = FalseColour::Perceptual, o.inspector = o.values = true;
  });
  add("planes as BT.709 limited", planar,
      [](ViewOptions& o) { o.matrix = MatrixChoice::BT709Limited, o.inspector = true; });
  add("planes as BT.2020 full, turned, channel G, values", planar, [](ViewOptions& o) {
    o.matrix = MatrixChoice::BT2020Full, o.oriented = o.values = o.inspector = true;
    o.channel = Channel::G;
  });
  add("planes as BT.601 full, managed, channel Cr, false colour", planar, [](ViewOptions& o) {
    o.matrix = MatrixChoice::BT601Full, o.colourManaged = o.inspector = true;
    o.channel = Channel::Cr, o.falseColour = FalseColour::Perceptual;
  });
  add("planes as BT.709 full on a float picture (none to convert)", floating,
      [](ViewOptions& o) { o.matrix = MatrixChoice::BT709Full, o.inspector = true; });
  add("panel", planar, [](ViewOptions& o) { o.panel = PanelMode::Linear; });
  add("panel in log, channel Cb", planar, [](ViewOptions& o) { o.panel = PanelMode::Log, o.channel = Channel::Cb; });
  add("panel, turned", planar, [](ViewOptions& o) { o.panel = PanelMode::Linear, o.oriented = true; });
  add("float panel", floating, [](ViewOptions& o) { o.panel = PanelMode::Log, o.exposure = 1; });
  add("float exposed", floating, [](ViewOptions& o) { o.exposure = 3, o.inspector = true; });
  add("group N", layered, [](ViewOptions& o) { o.group = 1, o.inspector = true; });
  add("group Z, false colour, values", layered, [](ViewOptions& o) {
    o.group = 2, o.inspector = o.values = true;
    o.falseColour = FalseColour::Perceptual;
  });
  add("group vel exposed, channel G", layered, [](ViewOptions& o) {
    o.group = 3, o.exposure = 2, o.inspector = true;
    o.channel = Channel::G;
  });
  add("a group the file lacks", layered, [](ViewOptions& o) { o.group = 9, o.inspector = true; });
  add("float turned, exposed, channel G", floating, [](ViewOptions& o) {
    o.exposure = -2, o.oriented = o.values = o.inspector = true;
    o.channel = Channel::G;
    o.falseColour = FalseColour::Diverging;
  });
  return cs;
}

// Each option against a frame step and a new file: the stale grey of a
// channel after a frame step once failed here.
TEST(Look, AFrameStepOrANewFileDrawsWhatAFreshViewDraws) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const PicturePtr first = c.picture(1), next = c.picture(2);
    const Seen want = seen(*fresh(next, c.options));
    auto stepped = fresh(first, c.options);
    seen(*stepped);  // drawn once, so that every look is made before the step
    stepped->SetPicture(next);
    expectSame(seen(*stepped), want);
    // A new file: the options of the view on screen handed to a new view.
    auto before = fresh(first, c.options);
    auto opened = std::make_shared<Glimmer>(next);
    opened->SetOptions(before->Options());
    expectSame(seen(*opened), want);
    // The options set one by one, the other way round, after the picture.
    auto late = std::make_shared<Glimmer>(next);
    setOption(*late, &ViewOptions::channel, c.options.channel);
    setOption(*late, &ViewOptions::group, c.options.group);
    setOption(*late, &ViewOptions::exposure, c.options.exposure);
    setOption(*late, &ViewOptions::colourManaged, c.options.colourManaged);
    setOption(*late, &ViewOptions::oriented, c.options.oriented);
    setOption(*late, &ViewOptions::matrix, c.options.matrix);
    late->SetOptions(c.options);
    expectSame(seen(*late), want);
  }
}

// A flip to the reference and back, and the difference from it: the view
// draws what a fresh view of the same pair draws, and while flipped it draws
// the reference as a fresh view of the reference does.
TEST(Look, AFlipToTheReferenceAndBackDrawsWhatAFreshViewDraws) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const PicturePtr cur = c.picture(1), ref = c.picture(2);
    const Seen want = seen(*fresh(cur, c.options, ref));
    auto g = fresh(cur, c.options, ref);
    g->ToggleFlip();
    Seen flipped = seen(*g);
    Seen refAlone = seen(*fresh(ref, c.options));
    // The status line stays the current image's; the inspector line marks the reference.
    for (size_t i = 0; i < flipped.lines.size(); i += 2) flipped.lines[i] = refAlone.lines[i];
    for (size_t i = 1; i < refAlone.lines.size(); i += 2)
      refAlone.lines[i].insert(refAlone.lines[i].find(" / ") + 3, "reference: ");
    expectSame(flipped, refAlone);
    g->ToggleFlip();
    expectSame(seen(*g), want);
    for (DiffMode d : {DiffMode::Absolute, DiffMode::Signed}) {
      ViewOptions o = c.options;
      o.difference = d;
      const Seen wantDiff = seen(*fresh(cur, o, ref));
      auto h = fresh(cur, c.options, ref);
      h->ToggleFlip();
      seen(*h);
      h->SetOptions(o);
      expectSame(seen(*h), wantDiff);
    }
  }
}

// The per-frame table's strip: a table changes nothing while the strip is
// not asked for, and a step of both streams draws what a fresh view of the
// new pair with the same table draws.
TEST(Look, TheStripIsDrawnOnlyWhenAskedForAndFollowsAStepOfBoth) {
  auto table = std::make_shared<FrameTable>();
  table->frames = 3;
  table->rows = {{{{"Y", 1, 48}}, 48, 0.99, 2, 5}, {{{"Y", 0, INFINITY}}, INFINITY, 1, 0, 0}};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const PicturePtr cur = c.picture(1), ref = c.picture(2);
    auto with = fresh(cur, c.options, ref);
    with->SetFrameTable(table);
    expectSame(seen(*with), seen(*fresh(cur, c.options, ref)));
    ViewOptions o = c.options;
    o.frameTable = true;
    auto want = fresh(ref, o, cur);
    want->SetFrameTable(table);
    auto stepped = fresh(cur, o, ref);
    stepped->SetFrameTable(table);
    seen(*stepped);
    stepped->SetPictures(ref, cur);
    expectSame(seen(*stepped), seen(*want));
  }
}

// A mode that cannot be had stays asked for, is said on the inspector line,
// and applies to the next image that can have it.
TEST(Look, ARefusedModeIsSaidAndKept) {
  const PicturePtr pic = planar(1);
  ViewOptions o;
  o.oriented = o.inspector = true;
  setImageMemoryLimit(6 * 4 * 4 + 10);  // the picture fits, a turned copy does not
  auto g = fresh(pic, o);
  setImageMemoryLimit(0);
  EXPECT_TRUE(g->Options().oriented);
  EXPECT_FALSE(g->look().oriented);
  EXPECT_EQ(g->imgW, 6);
  const std::string image = inspectorLine(*g)->image;
  EXPECT_NE(image.find("EXIF orientation 6: shown as stored, up is at the left, not turned: image too large"),
            std::string::npos)
      << image;
  g->SetPicture(planar(2));
  EXPECT_TRUE(g->look().oriented);
  EXPECT_EQ(g->imgW, 4);
  EXPECT_EQ(inspectorLine(*g)->image.find("not turned"), std::string::npos);
}

}  // namespace
}  // namespace glimm
