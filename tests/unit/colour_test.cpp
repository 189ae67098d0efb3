// Colour descriptions kept by the decoders, named by the inspector, and
// applied by M through Little CMS: checked against lcms2's own transform in
// floating point and against what a profile that swaps red and green must do.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "color/manage.h"
#include "fixtures.h"
#include "imageio/load.h"
#include "viewer/inspector.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::press;
using test::setOption;

using test::fixture;
using test::readFile;

Image frameAt1x(Glimmer& g) {
  g.ResetZoom();
  return g.generateImage(g.imgW, g.imgH);
}

// lcms2's relative colorimetric transform of one 8-bit RGB pixel from
// `profile` to `to` (sRGB when empty), in doubles, unoptimised, rounded.
std::vector<int> reference(const std::vector<uint8_t>& profile, const uint8_t* px,
                           const std::vector<uint8_t>& to = {}) {
  cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE out =
      to.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(to.data(), static_cast<cmsUInt32Number>(to.size()));
  cmsHTRANSFORM t =
      cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  const double src[3] = {px[0] / 255.0, px[1] / 255.0, px[2] / 255.0};
  double dst[3];
  cmsDoTransform(t, src, dst, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  std::vector<int> v;
  for (double d : dst) v.push_back(static_cast<int>(std::lround(std::clamp(d, 0.0, 1.0) * 255)));
  return v;
}

std::vector<uint8_t> srgbProfile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  std::vector<uint8_t> bytes(n);
  cmsSaveProfileToMem(p, bytes.data(), &n);
  cmsCloseProfile(p);
  return bytes;
}

TEST(Colour, DecodersKeepTheProfileAndTheInspectorNamesIt) {
  const std::vector<uint8_t> swap = readFile(fixture("colour/swap.icc"));
  ASSERT_FALSE(swap.empty());
  for (const char* f : {"swap.png", "swap.jpg", "swap.webp", "swap.tif"}) {
    SCOPED_TRACE(f);
    LoadResult r = loadImage(fixture(std::string("colour/") + f));
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.image.meta.colour.icc, swap);
    EXPECT_EQ(colourText(r.image.meta.colour), "ICC \"Red-green swap\"");
  }
  struct Case {
    const char* file;
    const char* text;
  };
  for (const Case& c : {Case{"gama_chrm.png", "gAMA 0.55556, cHRM"}, Case{"srgb.png", "sRGB"}}) {
    LoadResult r = loadImage(fixture(std::string("colour/") + c.file));
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(colourText(r.image.meta.colour), c.text) << c.file;
  }
  LoadResult g = loadImage(fixture("colour/gama_chrm.png"));
  EXPECT_EQ(g.image.meta.colour.gamma, 55556u);
  const uint32_t chrm[8] = {34570, 35850, 64000, 33000, 30000, 60000, 15000, 6000};
  EXPECT_TRUE(std::equal(chrm, chrm + 8, g.image.meta.colour.chrm));
}

TEST(Colour, ManagedFramesFollowLcmsAndTheSwapProfileSwaps) {
  const std::vector<uint8_t> swap = readFile(fixture("colour/swap.icc"));
  for (const char* f : {"swap.png", "swap.jpg", "swap.webp", "swap.tif"}) {
    SCOPED_TRACE(f);
    LoadResult r = loadImage(fixture(std::string("colour/") + f));
    ASSERT_FALSE(r.err);
    Image stored;
    ASSERT_FALSE(allocateImage(stored, r.image.width, r.image.height));
    std::copy(r.image.pixels.data(), r.image.pixels.data() + r.image.pixels.size(), stored.pixels.data());
    auto g = NewViewer(std::move(r.image));
    const Image off = frameAt1x(*g);
    press(*g, toggled<&ViewOptions::colourManaged>);
    const Image on = frameAt1x(*g);
    for (int64_t i = 0; i < stored.width * stored.height; ++i) {
      const uint8_t* s = stored.pixels.data() + i * 4;
      const uint8_t* a = off.pixels.data() + i * 4;
      const uint8_t* m = on.pixels.data() + i * 4;
      ASSERT_TRUE(std::equal(s, s + 4, a)) << "off: stored pixel " << i;
      const std::vector<int> want = reference(swap, s);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[c], want[c], 1) << "pixel " << i << " channel " << c;
      EXPECT_EQ(m[3], 255);
      // Channels at 0 or 255 come out with red and green exchanged.
      auto full = [](uint8_t v) { return v == 0 || v == 255; };
      if (full(s[0]) && full(s[1]) && full(s[2])) {
        EXPECT_NEAR(m[0], s[1], 1);
        EXPECT_NEAR(m[1], s[0], 1);
        EXPECT_NEAR(m[2], s[2], 1);
      }
    }
    // The readout keeps the stored values.
    EXPECT_TRUE(std::equal(g->nrgba().pixels.data(), g->nrgba().pixels.data() + g->nrgba().pixels.size(),
                           stored.pixels.data()));
    EXPECT_NE(inspectorLine(*g)->image.find(", colour managed"), std::string::npos);
    press(*g, toggled<&ViewOptions::colourManaged>);
    const Image back = frameAt1x(*g);
    EXPECT_TRUE(std::equal(off.pixels.data(), off.pixels.data() + off.pixels.size(), back.pixels.data()));
  }
}

TEST(Colour, ToTheDisplaysProfile) {
  // An sRGB file on a display whose profile swaps red and green: red is
  // sent as green.
  Image img = test::solidImage(2, 1, {255, 0, 0, 255});
  test::setPixel(img, 1, 0, {0, 0, 255, 128});
  img.meta.colour.srgbIntent = 0;
  auto g = NewViewer(std::move(img));
  g->displayProfile = readFile(fixture("colour/swap.icc"));
  setOption(*g, &ViewOptions::colourManaged, true);
  ASSERT_TRUE(g->look().managed);
  const Image& f = *g->look().managed;
  ASSERT_EQ(f.width, 2);
  EXPECT_NEAR(f.pixels.data()[0], 0, 1);
  EXPECT_NEAR(f.pixels.data()[1], 255, 1);
  EXPECT_NEAR(f.pixels.data()[2], 0, 1);
  EXPECT_EQ(f.pixels.data()[7], 128);  // alpha as stored
  const uint8_t blue[3] = {0, 0, 255};
  const std::vector<int> want = reference(srgbProfile(), blue, g->displayProfile);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(f.pixels.data()[4 + c], want[c], 1);
}

TEST(Colour, CicpTransfersAndPqHlgToSdr) {
  // Grey levels through CICP descriptions with BT.709 primaries; what
  // comes out, worked by hand from each transfer and the stated mapping:
  //   sRGB: the stored value.
  //   PQ: code 148 (0.5804, 202.4 cd/m2) is white; code 130 (0.5098,
  //     101.7 cd/m2, 0.5011 of white) sRGB-encodes to 188; 255 clips to white.
  //   HLG: code 128 (0.502) is scene light 0.0840, 0.3170 of a 75% signal's,
  //     which sRGB-encodes to 153; code 192 (0.753) clips to white.
  struct Case {
    uint8_t transfer, in, out;
  };
  const Case cases[] = {{13, 77, 77},   {13, 200, 200}, {16, 0, 0},     {16, 130, 188},
                        {16, 148, 255}, {16, 255, 255}, {18, 128, 153}, {18, 192, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE("transfer " + std::to_string(c.transfer) + " code " + std::to_string(c.in));
    Image img = test::solidImage(1, 1, {c.in, c.in, c.in, 255});
    img.meta.colour.hasCicp = true;
    img.meta.colour.primaries = 1;
    img.meta.colour.transfer = c.transfer;
    img.meta.colour.matrix = 1;
    Image out;
    ASSERT_FALSE(manageColour(img, img.meta.colour, {}, out));
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out.pixels.data()[ch], c.out, 1);
  }
  ColourDescription pq;
  pq.hasCicp = true, pq.primaries = 9, pq.transfer = 16, pq.matrix = 9;
  EXPECT_EQ(colourText(pq), "CICP 9/16/9 BT.2020 PQ");
  // Codes past 8 bits are kept whole, and named as unknown rather than read
  // as the 8-bit codes they end in.
  ColourDescription wide;
  wide.hasCicp = true, wide.primaries = 265, wide.transfer = 272, wide.matrix = 1;
  EXPECT_EQ(colourText(wide), "CICP 265/272/1 unknown primaries 265 unknown transfer 272");
  ColourDescription reserved;
  reserved.hasCicp = true, reserved.primaries = 1, reserved.transfer = 13, reserved.matrix = 255;
  reserved.matrixAsBt601 = true;
  EXPECT_EQ(colourText(reserved), "CICP 1/13/255 BT.709 sRGB, matrix 255 shown as BT.601");
}

TEST(Colour, WhatCannotBeConvertedIsSaidAndTheStoredRasterShown) {
  struct Case {
    const char* what;
    ColourDescription colour;
    const char* says;
  };
  ColourDescription damaged;
  damaged.icc = {1, 2, 3, 4, 5, 6, 7, 8};
  ColourDescription unknown;
  unknown.hasCicp = true, unknown.primaries = 1, unknown.transfer = 17, unknown.matrix = 1;
  ColourDescription wide;
  wide.hasCicp = true, wide.primaries = 265, wide.transfer = 272, wide.matrix = 1;
  ColourDescription dropped;
  const std::vector<uint8_t> huge(kMaxIccBytes + 1);
  dropped.setIcc(huge.data(), huge.size());
  const Case cases[] = {
      {"damaged profile", damaged, ", ICC profile, not colour managed: damaged ICC profile"},
      {"unknown transfer", unknown,
       ", CICP 1/17/1 BT.709 unknown transfer 17, not colour managed: unsupported CICP primaries or transfer"},
      {"codes past 8 bits", wide,
       ", CICP 265/272/1 unknown primaries 265 unknown transfer 272, not colour managed: unsupported CICP primaries "
       "or transfer"},
      {"profile over 4 MiB", dropped,
       ", ICC profile of 4194305 bytes not kept, not colour managed: its ICC profile of 4194305 bytes is over the 4 "
       "MiB kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image img = test::solidImage(3, 2, {10, 20, 30, 255});
    img.meta.colour = c.colour;
    auto g = NewViewer(std::move(img));
    press(*g, toggled<&ViewOptions::colourManaged>);
    const Image f = frameAt1x(*g);
    EXPECT_EQ(test::pixelAt(f, 0, 0), (Rgba{10, 20, 30, 255}));
    const std::string image = inspectorLine(*g)->image;
    EXPECT_EQ(image.substr(image.find(',')), c.says);
  }
  // A file that says nothing, on a display with no profile: nothing to do,
  // and the mode is still said to be on.
  auto plain = NewViewer(test::solidImage(3, 2, {10, 20, 30, 255}));
  press(*plain, toggled<&ViewOptions::colourManaged>);
  EXPECT_EQ(plain->look().managed, nullptr);
  EXPECT_EQ(inspectorLine(*plain)->image, "3x2 RGBA 8-bit integer, colour managed");
}

// Another frame of the file goes through R and M as the first did; a frame
// kept as the reference stays as it was while the viewer steps on, and is
// turned and managed as the view is when flipped to.
TEST(Colour, AnotherFrameIsTurnedAndManagedAndTheKeptFrameStays) {
  auto frame = [](uint8_t red) {
    Image img = test::solidImage(3, 2, {red, 0, 0, 255});
    test::setPixel(img, 2, 0, {red, 9, 9, 255});
    img.meta.exifOrientation = 6;
    img.meta.colour.srgbIntent = 0;
    return img;
  };
  auto g = NewViewer(frame(255));
  g->displayProfile = readFile(fixture("colour/swap.icc"));
  setOption(*g, &ViewOptions::oriented, true);
  setOption(*g, &ViewOptions::colourManaged, true);
  g->SetReference(g->picture());
  g->SetPicture(makePicture(frame(200), {"", 1, 2, 0}));
  EXPECT_EQ(g->nrgba().row(0)[0], 200);
  EXPECT_TRUE(g->look().oriented);
  EXPECT_TRUE(g->look().colourManaged);
  g->ToggleFlip();
  EXPECT_EQ(g->shownLook().raster->row(0)[0], 255);
  EXPECT_EQ(inspectorLine(*g)->image.substr(0, 11), "reference: ");
  for (const Look* l : {&g->look(), &g->referenceLook()}) {
    EXPECT_EQ(l->image->width, 2);
    EXPECT_EQ(l->image->height, 3);
    // Stored (2, 0) turned by orientation 6 lies at (1, 2).
    EXPECT_EQ(l->raster->row(2)[1 * 4 + 1], 9);
    // Red is sent as green, and the managed raster is turned too.
    ASSERT_TRUE(l->managed);
    ASSERT_EQ(l->managed->width, 2);
    ASSERT_EQ(l->managed->height, 3);
    EXPECT_GT(l->managed->row(0)[1], 150);
    EXPECT_LT(l->managed->row(0)[0], 50);
  }
}

}  // namespace
}  // namespace glimm
