// U: the planes made R'G'B' under each matrix and range, against a
// reference worked out here another way (the forward matrix inverted
// numerically); off, the decoder's picture untouched; what the inspector
// line says; and the key's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fixtures.h"
#include "imageio/load.h"
#include "viewer/inspector.h"
#include "viewer/plane_text.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::fixture;

struct Choice {
  MatrixChoice choice;
  double kr, kb;
  bool full;
};

constexpr Choice kChoices[] = {
    {MatrixChoice::BT601Limited, 0.299, 0.114, false},    {MatrixChoice::BT601Full, 0.299, 0.114, true},
    {MatrixChoice::BT709Limited, 0.2126, 0.0722, false},  {MatrixChoice::BT709Full, 0.2126, 0.0722, true},
    {MatrixChoice::BT2020Limited, 0.2627, 0.0593, false}, {MatrixChoice::BT2020Full, 0.2627, 0.0593, true},
};

// R'G'B' on 0..top of one Y'CbCr triple at `bits`: the samples normalised
// (Y' to 0..1, Cb and Cr to -0.5..0.5), then the inverse of the matrix that
// takes R'G'B' to them, by Cramer's rule.
void reference(const Choice& c, int bits, double y, double cb, double cr, double top, double rgb[3]) {
  const double max = (1 << bits) - 1, s = std::ldexp(1.0, bits - 8);
  const double yn = c.full ? y / max : (y - 16 * s) / (219 * s);
  const double mid = c.full ? std::ldexp(1.0, bits - 1) : 128 * s, span = c.full ? max : 224 * s;
  const double v[3] = {yn, (cb - mid) / span, (cr - mid) / span};
  const double kg = 1 - c.kr - c.kb;
  // Rows: Y' = kr R + kg G + kb B; Cb = (B - Y') / (2 (1 - kb)); Cr = (R - Y') / (2 (1 - kr)).
  const double m[3][3] = {{c.kr, kg, c.kb},
                          {-c.kr / (2 * (1 - c.kb)), -kg / (2 * (1 - c.kb)), (1 - c.kb) / (2 * (1 - c.kb))},
                          {(1 - c.kr) / (2 * (1 - c.kr)), -kg / (2 * (1 - c.kr)), -c.kb / (2 * (1 - c.kr))}};
  auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  for (int k = 0; k < 3; ++k) {
    double mk[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mk[i][j] = j == k ? v[i] : m[i][j];
    rgb[k] = std::clamp(top * det(mk) / d, 0.0, top);
  }
}

// Whether `got` is the reference rounded half up; either neighbour only
// where the reference lies within a hair of a half, which two ways of
// computing it in double may put on either side.
bool rounds(double want, int got) {
  if (got == static_cast<int>(std::floor(want + 0.5))) return true;
  return std::fabs(want - std::floor(want) - 0.5) < 1e-9 && std::fabs(want - got) < 0.5 + 1e-9;
}

bool samePlanes(const Planes& a, const Planes& b) {
  auto same = [](const Plane& x, const Plane& y) {
    return x.data.size() == y.data.size() && std::memcmp(x.data.data(), y.data.data(), x.data.size()) == 0;
  };
  return a.bits == b.bits && a.matrix == b.matrix && a.fullRange == b.fullRange && same(a.y, b.y) && same(a.cb, b.cb) &&
         same(a.cr, b.cr);
}

// Every pixel of a picture's raster, and of its deeper samples when it keeps
// them, against the reference, for each matrix and range.
TEST(PlanesMatrix, EveryChoiceIsTheReferenceConversion) {
  int deep = 0, alpha = 0;  // files of each kind, so that neither case goes untried
  for (const char* file : {"codecs/known420.y4m", "codecs/sub422_10.avif.y4m", "codecs/depth10_limited.avif",
                           "codecs/yuv444_alpha.avif"}) {
    const LoadResult loaded = loadImage(fixture(file));
    ASSERT_FALSE(loaded.err) << file << ": " << loaded.err.text();
    const Image& img = loaded.image;
    ASSERT_TRUE(img.planes.present()) << file;
    const Planes& p = img.planes;
    deep += img.samples.stored();
    alpha += img.samples.format.hasAlpha();
    for (const Choice& c : kChoices) {
      SCOPED_TRACE(std::string(file) + " as " + matrixChoiceText(c.choice));
      Image out;
      ASSERT_FALSE(convertPlanes(img, c.choice, out));
      EXPECT_TRUE(samePlanes(out.planes, p)) << "the planes stay as decoded";
      const SampleFormat& f = img.samples.format;
      const double top = f.type == SampleType::U16 ? (1 << f.bits) - 1 : 255;
      int bad = 0;
      auto check = [&](double want, int got, int64_t x, int64_t y, int k) {
        if (rounds(want, got)) return;
        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << got << " for " << want;
        ++bad;
      };
      for (int64_t y = 0; y < img.height && bad < 5; ++y) {
        for (int64_t x = 0; x < img.width && bad < 5; ++x) {
          const int64_t cx = x >> p.chromaShiftX, cy = y >> p.chromaShiftY;
          double want8[3], wantDeep[3];
          const uint32_t ys = planeSample(p, p.y, x, y), cb = planeSample(p, p.cb, cx, cy),
                         cr = planeSample(p, p.cr, cx, cy);
          reference(c, p.bits, ys, cb, cr, 255, want8);
          reference(c, p.bits, ys, cb, cr, top, wantDeep);
          const uint8_t* px = out.row(y) + x * 4;
          for (int k = 0; k < 3; ++k) check(want8[k], px[k], x, y, k);
          EXPECT_EQ(px[3], img.row(y)[x * 4 + 3]) << "alpha kept";
          if (out.samples.stored()) {
            const auto* s =
                reinterpret_cast<const uint16_t*>(out.samples.data.data()) + (y * img.width + x) * f.channels;
            const auto* before =
                reinterpret_cast<const uint16_t*>(img.samples.data.data()) + (y * img.width + x) * f.channels;
            for (int k = 0; k < 3; ++k) check(wantDeep[k], s[k], x, y, k);
            if (f.hasAlpha()) {
              EXPECT_EQ(s[3], before[3]) << "alpha kept";
            }
          }
        }
      }
    }
  }
  EXPECT_GE(deep, 1);
  EXPECT_GE(alpha, 1);
}

PicturePtr pictureOf(const char* file) {
  LoadResult r = loadImage(fixture(file));
  EXPECT_FALSE(r.err) << r.err.text();
  return makePicture(std::move(r.image), {r.format});
}

// Off at start: the decoder's own raster is drawn, not a copy; each press
// takes the next setting, back to off after the seventh; a picture without
// planes leaves the setting as it is.
TEST(PlanesMatrix, OffIsTheDecodersPictureAndUStepsThroughSeven) {
  const PicturePtr pic = pictureOf("codecs/known420.y4m");
  Glimmer g(pic);
  EXPECT_EQ(g.Options().matrix, MatrixChoice::Stated);
  EXPECT_EQ(g.look().converted.get(), &pic->image);
  EXPECT_EQ(&g.look().drawn(), &pic->image);
  std::vector<std::string> seen;
  for (int k = 0; k < 7; ++k) {
    g.SetOptions(nextMatrix(g));
    seen.push_back(matrixChoiceText(g.Options().matrix));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"BT.601 limited range", "BT.601 full range", "BT.709 limited range",
                                            "BT.709 full range", "BT.2020 NCL limited range", "BT.2020 NCL full range",
                                            "as stated"}));
  EXPECT_EQ(&g.look().drawn(), &pic->image);
  Glimmer rgb(makePicture(test::solidImage(4, 4, {1, 2, 3, 255})));
  EXPECT_EQ(nextMatrix(rgb).matrix, MatrixChoice::Stated);
}

// The inspector line names the setting after what the file states or the
// decoder guessed; the status bar reads the converted pixel; the picture's
// own samples stay.
TEST(PlanesMatrix, InspectorAndStatusSayWhatIsShown) {
  const PicturePtr pic = pictureOf("codecs/known420.y4m");
  Glimmer g(pic);
  ViewOptions o;
  o.inspector = true;
  g.SetOptions(o);
  g.MouseMoved({{0.5f, 0.5f}});
  const std::string before = inspectorLine(g)->image;
  EXPECT_EQ(before.find("shown as"), std::string::npos) << before;
  o.matrix = MatrixChoice::BT709Full;
  g.SetOptions(o);
  const std::optional<InspectorLine> line = inspectorLine(g);
  EXPECT_NE(line->image.find("Y'CbCr 4:2:0 8-bit BT.601 limited range chroma centred, shown as BT.709 full range"),
            std::string::npos)
      << line->image;
  Image want;
  ASSERT_FALSE(convertPlanes(pic->image, MatrixChoice::BT709Full, want));
  EXPECT_EQ(std::memcmp(g.nrgba().pixels.data(), want.pixels.data(), want.pixels.size()), 0);
  const Planes& p = pic->image.planes;
  EXPECT_NE(line->values.find(planeSamplesText(p, g.mouseImgX, g.mouseImgY)), std::string::npos) << line->values;
}

// The kept reference is converted as the image is: a picture against itself
// differs nowhere under any setting.
TEST(PlanesMatrix, TheReferenceIsConvertedAlike) {
  const PicturePtr pic = pictureOf("codecs/known420.y4m");
  const PicturePtr same = pictureOf("codecs/known420.y4m");
  Glimmer g(pic);
  g.SetReference(same);
  ViewOptions o;
  o.difference = DiffMode::Absolute;
  for (const Choice& c : kChoices) {
    o.matrix = c.choice;
    g.SetOptions(o);
    ASSERT_TRUE(g.PairMetrics());
    EXPECT_EQ(g.PairMetrics()->differing, 0) << matrixChoiceText(c.choice);
  }
}

// A conversion over the memory budget: the decoder's picture stays on
// screen, the line says why, and the setting holds for the next picture.
TEST(PlanesMatrix, ARefusedConversionIsSaidAndKept) {
  const PicturePtr pic = pictureOf("codecs/known420.y4m");
  ViewOptions o;
  o.inspector = true;
  o.matrix = MatrixChoice::BT709Full;
  setImageMemoryLimit(1000);  // less than a copy of the picture's raster and planes
  Glimmer g(pic);
  g.SetOptions(o);
  setImageMemoryLimit(0);
  EXPECT_EQ(&g.look().drawn(), &pic->image);
  EXPECT_EQ(g.Options().matrix, MatrixChoice::BT709Full);
  const std::string line = inspectorLine(g)->image;
  EXPECT_EQ(line.find(", shown as"), std::string::npos) << line;
  EXPECT_NE(line.find("not shown as BT.709 full range: image too large"), std::string::npos) << line;
  g.SetPicture(pictureOf("codecs/known420.y4m"));
  EXPECT_NE(inspectorLine(g)->image.find(", shown as BT.709 full range"), std::string::npos);
}

}  // namespace
}  // namespace glimm
