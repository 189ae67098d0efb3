// Orientation: the eight turns and mirrors on an image with its samples and
// planes, the EXIF Orientation tag of every format that carries one, AVIF's
// own turns, mirrors and crops, and R in the view.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/orientation.h"
#include "fixtures.h"
#include "imageio/bmff.h"
#include "imageio/exif.h"
#include "imageio/load.h"
#include "main_support.h"
#include "viewer/inspector.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::press;

using test::fixture;
using test::pixelsEqual;

// A w x h image whose raster, 16-bit samples and 4:2:0 planes all hold
// values that name their position, so any element out of place shows.
Image labelledImage(int64_t w, int64_t h, bool planes = true) {
  Image img;
  // Each allocation returns a falsy value on success, so EXPECT_FALSE records a failure without
  // stopping the build of the image.
  EXPECT_FALSE(allocateImage(img, w, h));
  EXPECT_FALSE(allocateSamples(img, SampleFormat{3, 16, SampleType::U16}));
  if (planes) {
    EXPECT_FALSE(allocatePlanes(img, 8, 1, 1, false));
  }
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      uint8_t* p = img.row(y) + x * 4;
      // Red holds x and green y, truncated to 8 bits, so they stay unique up to 256 wide or high;
      // the 131x70 case fits.
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7, p[3] = 255;
      // Samples are three uint16 per pixel in row-major order, so pixel (x, y) starts at (y * w +
      // x) * 3.
      auto* s = reinterpret_cast<uint16_t*>(img.samples.data.data()) + (y * w + x) * 3;
      s[0] = static_cast<uint16_t>(x * 1000), s[1] = static_cast<uint16_t>(y * 1000), s[2] = 1;
      // Luma is x * 16 + y modulo 256; for example pixel (2, 1) holds 33.
      if (planes) img.planes.y.data.data()[y * w + x] = static_cast<uint8_t>(x * 16 + y);
    }
  }
  if (planes) {
    // The chroma planes hold their own index and 200 minus it, so cb and cr run in opposite
    // directions and a swap or misplaced sample shows.
    for (int64_t i = 0; i < img.planes.cb.width * img.planes.cb.height; ++i) {
      img.planes.cb.data.data()[i] = static_cast<uint8_t>(i);
      img.planes.cr.data.data()[i] = static_cast<uint8_t>(200 - i);
    }
  }
  return img;
}

bool sameBytes(const PixelBuffer& a, const PixelBuffer& b) {
  // The memcmp is skipped for empty buffers, so two empty buffers compare equal without reading
  // their data.
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

::testing::AssertionResult sameImage(const Image& a, const Image& b) {
  // Compares size, raster, samples, chroma shifts and all three planes, returning a failure that
  // names the first difference found.
  if (a.width != b.width || a.height != b.height)
    return ::testing::AssertionFailure() << a.width << "x" << a.height << " vs " << b.width << "x" << b.height;
  if (!sameBytes(a.pixels, b.pixels)) return ::testing::AssertionFailure() << "raster differs";
  if (!sameBytes(a.samples.data, b.samples.data)) return ::testing::AssertionFailure() << "samples differ";
  const Planes &p = a.planes, &q = b.planes;
  if (p.chromaShiftX != q.chromaShiftX || p.chromaShiftY != q.chromaShiftY)
    return ::testing::AssertionFailure() << "chroma shifts differ";
  // Pairs each plane of a with the same plane of b; x and y here are plane pointers, not
  // coordinates.
  for (auto [x, y] : {std::pair{&p.y, &q.y}, {&p.cb, &q.cb}, {&p.cr, &q.cr}}) {
    if (x->width != y->width || x->height != y->height || !sameBytes(x->data, y->data))
      return ::testing::AssertionFailure() << "a plane differs";
  }
  return ::testing::AssertionSuccess();
}

// Where stored pixel (x, y) of a w x h image goes when shown in orientation
// o, from the tag's own words: which stored row is the visual top, which
// stored column the visual left.
std::pair<int64_t, int64_t> shownAt(uint8_t o, int64_t w, int64_t h, int64_t x, int64_t y) {
  // For example orientation 6 on a 5x3 image sends stored (0, 0) to (h - 1 - 0, 0) = (2, 0), the
  // top right of the 3-wide result.
  switch (o) {
    case 2: return {w - 1 - x, y};          // row 0 top, column 0 right
    case 3: return {w - 1 - x, h - 1 - y};  // row 0 bottom, column 0 right
    case 4: return {x, h - 1 - y};          // row 0 bottom, column 0 left
    case 5: return {y, x};                  // row 0 left, column 0 top
    case 6: return {h - 1 - y, x};          // row 0 right, column 0 top
    case 7: return {h - 1 - y, w - 1 - x};  // row 0 right, column 0 bottom
    case 8: return {y, w - 1 - x};          // row 0 left, column 0 bottom
    // Orientation 1, and any value outside 2 to 8, leaves each pixel where it is.
    default: return {x, y};
  }
}

// For each size and each orientation, every stored pixel's raster, samples and luma must land
// where shownAt puts it, with width and height traded wherever swapsSides says so.
TEST(Orientation, EveryOrientationMovesRasterSamplesAndLumaAlike) {
  // Small, and larger than the tiles the copy works in.
  for (auto [w, h] : {std::pair<int64_t, int64_t>{5, 3}, {131, 70}})
    for (uint8_t o = 1; o <= 8; ++o) {
      SCOPED_TRACE("orientation " + std::to_string(o) + ", " + std::to_string(w) + "x" + std::to_string(h));
      Image img = labelledImage(w, h);
      ASSERT_FALSE(reorientImage(img, o));
      ASSERT_EQ(img.width, swapsSides(o) ? h : w);
      ASSERT_EQ(img.height, swapsSides(o) ? w : h);
      for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
          auto [sx, sy] = shownAt(o, w, h, x, y);
          const uint8_t* p = img.row(sy) + sx * 4;
          EXPECT_EQ(p[0], static_cast<uint8_t>(x));
          EXPECT_EQ(p[1], static_cast<uint8_t>(y));
          // Samples are indexed with the new width, since after a swap the row length is the old
          // height.
          const auto* s = reinterpret_cast<const uint16_t*>(img.samples.data.data()) + (sy * img.width + sx) * 3;
          EXPECT_EQ(s[0], static_cast<uint16_t>(x * 1000));
          EXPECT_EQ(s[1], static_cast<uint16_t>(y * 1000));
          EXPECT_EQ(img.planes.y.data.data()[sy * img.width + sx], static_cast<uint8_t>(x * 16 + y));
        }
      }
      // 4:2:0 stays 4:2:0 and the chroma planes cover the new shape.
      EXPECT_EQ(img.planes.cb.width, (img.width + 1) / 2);
      EXPECT_EQ(img.planes.cb.height, (img.height + 1) / 2);
    }
}

// For all 64 pairs, turning by a then b must equal one turn by composeOrientations(a, b), planes
// included; a followed by inverseOrientation(a) must restore the original exactly.
TEST(Orientation, ComposingAndUndoingMatchDoingItInOneStep) {
  const Image original = labelledImage(5, 3);
  for (uint8_t a = 1; a <= 8; ++a) {
    for (uint8_t b = 1; b <= 8; ++b) {
      SCOPED_TRACE(std::to_string(a) + " then " + std::to_string(b));
      Image twice = labelledImage(5, 3), once = labelledImage(5, 3);
      ASSERT_FALSE(reorientImage(twice, a));
      ASSERT_FALSE(reorientImage(twice, b));
      ASSERT_FALSE(reorientImage(once, composeOrientations(a, b)));
      EXPECT_TRUE(sameImage(twice, once));
    }
    Image back = labelledImage(5, 3);
    ASSERT_FALSE(reorientImage(back, a));
    ASSERT_FALSE(reorientImage(back, inverseOrientation(a)));
    EXPECT_TRUE(sameImage(back, original)) << "undoing " << int(a);
  }
}

// The crop takes stored columns 2 to 4 and rows 2 to 3, a 3x2 part, and orientation 6 then makes
// it 2x3.
TEST(Orientation, CropTakesThePartThenTurnsIt) {
  Image img = labelledImage(6, 5);
  ASSERT_FALSE(reorientImage(img, 6, CropRect{2, 2, 3, 2}));
  ASSERT_EQ(img.width, 2);
  ASSERT_EQ(img.height, 3);
  for (int64_t y = 0; y < 2; ++y) {
    for (int64_t x = 0; x < 3; ++x) {
      auto [sx, sy] = shownAt(6, 3, 2, x, y);
      // Red and green hold stored x and y, so the crop's column x must have come from stored
      // column 2 + x and row y from stored row 2 + y.
      EXPECT_EQ(img.row(sy)[sx * 4], 2 + x);
      EXPECT_EQ(img.row(sy)[sx * 4 + 1], 2 + y);
    }
  }
  // The chroma samples of the crop: stored chroma (1, 1) and (2, 1) of a
  // 3-wide chroma plane, turned to a column.
  ASSERT_EQ(img.planes.cb.width, 1);
  ASSERT_EQ(img.planes.cb.height, 2);
  // cb holds its own index, so stored chroma (1, 1) of the 3-wide plane is 1 * 3 + 1 = 4 and (2,
  // 1) is 5; orientation 6 puts them top then bottom.
  EXPECT_EQ(img.planes.cb.data.data()[0], 4);
  EXPECT_EQ(img.planes.cb.data.data()[1], 5);
}

TEST(Orientation, RefusalsLeaveTheImageAsItWas) {
  struct Case {
    const char* what;
    CropRect crop;
    uint64_t budget;
  };
  // The first three cases fail on the crop's position alone; the last has no crop and fails only
  // because a 100-byte budget cannot hold the copy.
  const Case cases[] = {
      {"crop past the right edge", {4, 0, 3, 2}, 0},
      {"crop at a negative offset", {-1, 0, 2, 2}, 0},
      {"crop starting between chroma samples", {1, 0, 2, 2}, 0},
      {"copy over the budget", {}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image img = labelledImage(6, 5);
    setImageMemoryLimit(c.budget);
    // A refusal returns a truthy value and must leave the image equal to a freshly built one.
    EXPECT_TRUE(reorientImage(img, 6, c.crop));
    // The limit is put back to 0 after each call, the value the later cases and tests run with.
    setImageMemoryLimit(0);
    EXPECT_TRUE(sameImage(img, labelledImage(6, 5)));
  }
}

// Builds a minimal TIFF structure: a byte-order mark, 42, a directory offset of 8, a two-entry
// directory whose first entry is ImageWidth and second the entry under test, then a zero
// next-directory offset.
std::vector<uint8_t> exifBlock(bool little, uint16_t tag, uint16_t type, uint32_t count, uint16_t value) {
  std::vector<uint8_t> b;
  auto put16 = [&](uint32_t v) {
    if (little) {
      b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    } else {
      b.push_back(static_cast<uint8_t>(v >> 8)), b.push_back(static_cast<uint8_t>(v));
    }
  };
  // Writes the two 16-bit halves in the block's byte order: low half first for II, high half first
  // for MM.
  auto put32 = [&](uint32_t v) { little ? (put16(v & 0xffff), put16(v >> 16)) : (put16(v >> 16), put16(v & 0xffff)); };
  b.push_back(little ? 'I' : 'M');
  b.push_back(little ? 'I' : 'M');
  put16(42);
  // The directory starts right after this 8-byte header, so the whole block is 8 + 2 + 2 * 12 + 4
  // = 38 bytes.
  put32(8);
  put16(2);
  put16(0x0100), put16(4), put32(1), put32(640);  // ImageWidth first
  // The value field is four bytes; a SHORT fills its first two in either byte order and the rest
  // is zero.
  put16(tag), put16(type), put32(count), put16(value), put16(0);
  put32(0);
  return b;
}

TEST(Exif, OrientationFromEveryWrapping) {
  auto prefixed = [](std::vector<uint8_t> prefix, const std::vector<uint8_t>& b) {
    for (uint8_t v : b) prefix.push_back(v);
    return prefix;
  };
  const std::vector<uint8_t> le6 = exifBlock(true, 0x0112, 3, 1, 6);
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    uint8_t want;
  };
  // The cut case keeps 24 bytes: the header and entry count end at 10 and the first entry at 22,
  // so only 2 bytes of the orientation entry remain. The HEIF cases put four big-endian bytes
  // before the block: 0 and 6 both yield 6, while 256 lies past the end and yields 0.
  const std::vector<Case> cases = {
      {"little-endian TIFF structure", le6, 6},
      {"big-endian", exifBlock(false, 0x0112, 3, 1, 8), 8},
      {"after Exif\\0\\0 (JPEG APP1)", prefixed({'E', 'x', 'i', 'f', 0, 0}, le6), 6},
      {"HEIF item, offset 0", prefixed({0, 0, 0, 0}, le6), 6},
      {"HEIF item, offset 6 over Exif\\0\\0", prefixed({0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0}, le6), 6},
      {"HEIF item, offset past the end", prefixed({0, 0, 1, 0}, le6), 0},
      {"value 9", exifBlock(true, 0x0112, 3, 1, 9), 0},
      {"value 0", exifBlock(true, 0x0112, 3, 1, 0), 0},
      {"LONG instead of SHORT", exifBlock(true, 0x0112, 4, 1, 6), 0},
      {"two values", exifBlock(true, 0x0112, 3, 2, 6), 0},
      {"no orientation tag", exifBlock(true, 0x0113, 3, 1, 6), 0},
      {"cut inside the entries", std::vector<uint8_t>(le6.begin(), le6.begin() + 24), 0},
      {"directory offset past the end", {'I', 'I', 42, 0, 0xff, 0xff, 0, 0}, 0},
      {"not TIFF", {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, 0},
      {"empty", {}, 0},
  };
  // Each refused form must give 0, the same result as having no tag at all.
  for (const Case& c : cases) EXPECT_EQ(exifOrientation(c.block.data(), c.block.size()), c.want) << c.what;
}

// The stored sizes of the generated fixtures.
std::map<std::string, std::pair<int64_t, int64_t>> fixtureSizes() {
  std::map<std::string, std::pair<int64_t, int64_t>> sizes;
  std::ifstream in(fixture("orient/sizes.txt"));
  std::string name;
  int64_t w, h;
  while (in >> name >> w >> h) sizes[name] = {w, h};
  return sizes;
}

// The frame of a viewer at 1x, exactly the image's size.
Image frameAt1x(Glimmer& g) {
  // At 1x, generating at the image's own size gives one output pixel per image pixel, so the frame
  // can be compared byte for byte.
  g.ResetZoom();
  return g.generateImage(g.imgW, g.imgH);
}

// For each format and each orientation, the loader keeps the stored pixels and records the tag,
// the viewer shows them as stored, R shows them upright, and R again shows them as stored.
TEST(Orientation, ExifFilesShowAsStoredAndUprightWithR) {
  const auto sizes = fixtureSizes();
  for (const char* name : {"jpeg_%.jpg", "png_%.png", "webp_%.webp", "tiff_%.tif"}) {
    for (int o = 1; o <= 8; ++o) {
      std::string file = name;
      // The % in each pattern becomes the orientation, so "jpeg_%.jpg" with o = 6 names
      // "jpeg_6.jpg".
      file.replace(file.find('%'), 1, std::to_string(o));
      SCOPED_TRACE(file);
      LoadResult r = loadImage(fixture("orient/" + file));
      ASSERT_FALSE(r.err) << r.err.text();
      EXPECT_EQ(r.image.meta.exifOrientation, o);
      const auto [w, h] = sizes.at(file);
      EXPECT_TRUE(pixelsEqual(r.image, w, h, fixture("orient/" + file + ".rgba")));

      auto g = NewViewer(std::move(r.image));
      EXPECT_TRUE(pixelsEqual(frameAt1x(*g), w, h, fixture("orient/" + file + ".rgba")));
      press(*g, toggled<&ViewOptions::oriented>);
      EXPECT_TRUE(g->look().oriented);
      // The upright frame has width and height traded for the orientations swapsSides names.
      const int64_t uw = swapsSides(static_cast<uint8_t>(o)) ? h : w, uh = swapsSides(static_cast<uint8_t>(o)) ? w : h;
      EXPECT_TRUE(pixelsEqual(frameAt1x(*g), uw, uh, fixture("orient/" + file + ".upright.rgba")));
      press(*g, toggled<&ViewOptions::oriented>);
      EXPECT_TRUE(pixelsEqual(frameAt1x(*g), w, h, fixture("orient/" + file + ".rgba")));
    }
  }
}

TEST(Orientation, AvifTurnsMirrorsAndCropsAsShown) {
  for (const auto& [file, size] : fixtureSizes()) {
    // rfind with position 0 can match only at the start, so this keeps just the names beginning
    // with "avif_".
    if (file.rfind("avif_", 0) != 0) continue;
    SCOPED_TRACE(file);
    LoadResult r = loadImage(fixture("orient/" + file));
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_TRUE(pixelsEqual(r.image, size.first, size.second, fixture("orient/" + file + ".rgba")));
    // The file's own transforms take the place of any EXIF orientation.
    EXPECT_EQ(r.image.meta.exifOrientation, 0);
  }
}

// The loader reports the EXIF orientation 6 but leaves the image as stored, 5 wide.
TEST(Orientation, HeifExifItemIsReportedWithoutIrot) {
  LoadResult r = loadImage(fixture("orient/heif_exif6.heic"));
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.image.width, 5);
  EXPECT_EQ(r.image.meta.exifOrientation, 6);
}

// A box: size, type, payload.
std::vector<uint8_t> box(const char* type, std::vector<uint8_t> payload) {
  // The 32-bit big-endian size counts the 8-byte header, so box("irot", {1}) is 9 bytes long.
  const size_t n = payload.size() + 8;
  std::vector<uint8_t> b = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(type[i]));
  for (uint8_t v : payload) b.push_back(v);
  return b;
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts)
    for (uint8_t v : p) all.push_back(v);
  return all;
}

TEST(Orientation, TransformPropertiesFoundAmongTheItemProperties) {
  const auto ftyp = box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0});
  const auto hdlr = box("hdlr", std::vector<uint8_t>(20));
  auto meta = [&](std::vector<uint8_t> ipco) {
    // The four zero bytes before hdlr are the version and flags that begin meta's payload.
    return box("meta", cat({{0, 0, 0, 0}, hdlr, box("iprp", cat({box("ipco", ipco), box("ipma", {0, 0, 0, 0})}))}));
  };
  const auto ispe = box("ispe", std::vector<uint8_t>(12));
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool want;
  };
  auto cut = [](std::vector<uint8_t> v, size_t n) { return std::vector<uint8_t>(v.begin(), v.begin() + n); };
  const std::vector<uint8_t> withIrot = cat({ftyp, meta(cat({ispe, box("irot", {1})}))});
  std::vector<uint8_t> bigFree = box("free", {});
  // A 32-bit size of 1 means a 64-bit size follows; the 16 it holds covers the 8-byte header plus
  // those 8 bytes, so the box ends right after them.
  bigFree[3] = 1;  // a 64-bit size follows
  for (uint8_t v : {0, 0, 0, 0, 0, 0, 0, 16}) bigFree.push_back(v);
  // Dropping the last 16 bytes of withIrot removes the 12-byte ipma and four bytes of the 9-byte
  // irot, leaving only its size and one type byte.
  const Case cases[] = {
      {"irot", withIrot, true},
      {"imir", cat({ftyp, meta(cat({box("imir", {0}), ispe}))}), true},
      {"neither", cat({ftyp, meta(ispe)}), false},
      {"after a box with a 64-bit size", cat({ftyp, bigFree, meta(box("irot", {1}))}), true},
      {"irot outside ipco", cat({ftyp, box("irot", {1}), meta(ispe)}), false},
      {"cut inside ipco", cut(withIrot, withIrot.size() - 16), false},
      {"empty", {}, false},
  };
  // Only irot or imir inside ipco counts; the same box elsewhere in the file does not.
  for (const Case& c : cases) EXPECT_EQ(hasTransformProperty(c.file.data(), c.file.size()), c.want) << c.what;
}

TEST(Orientation, RTurnsTheReadoutWithThePictureAndIsRefusedOverTheBudget) {
  Image img = labelledImage(5, 3, false);
  img.meta.exifOrientation = 6;
  auto g = NewViewer(std::move(img));
  test::drawFrameOf(*g, 400, 300);
  test::Lines lines;
  lines.attach(*g);
  // The pointer on the stored pixel (0, 0) at 1x; after R the pixel under
  // the same point is what orientation 6 put there.
  const double x0 = g->natX + 0.5, y0 = g->natY + 0.5;
  g->MouseMoved(tk::PointEvent{{static_cast<float>(x0), static_cast<float>(y0)}});
  EXPECT_EQ(g->mouseImgX, 0);
  EXPECT_EQ(g->mouseImgY, 0);
  g->lastMouseX = 200, g->lastMouseY = 150;  // the centre: pixel (1, 2) turned is shown there
  press(*g, toggled<&ViewOptions::oriented>);
  EXPECT_EQ(g->imgW, 3);
  EXPECT_EQ(g->imgH, 5);
  ASSERT_TRUE(g->mouseInImg);
  // With orientation 6 shown pixel (1, 2) came from stored (x, y) where (3 - 1 - y, x) = (1, 2),
  // that is stored (2, 1), as red and green below confirm.
  const uint8_t* p = g->nrgba().row(g->mouseImgY) + g->mouseImgX * 4;
  EXPECT_EQ(g->mouseImgX, 1);
  EXPECT_EQ(g->mouseImgY, 2);
  EXPECT_EQ(p[0], 2);  // stored x
  EXPECT_EQ(p[1], 1);  // stored y
  ASSERT_FALSE(lines.got.empty());
  // The readout is redrawn at once and leads with the turned size.
  EXPECT_EQ(lines.got.back().substr(0, 6), "3x5 | ");

  // Back, then refused: a copy that does not fit leaves R off and the image as stored.
  press(*g, toggled<&ViewOptions::oriented>);
  // 16 bytes cannot hold even the 60-byte raster of a turned 5x3 RGBA copy, so R is refused.
  setImageMemoryLimit(16);
  press(*g, toggled<&ViewOptions::oriented>);
  setImageMemoryLimit(0);
  EXPECT_FALSE(g->look().oriented);
  EXPECT_EQ(g->imgW, 5);

  // No orientation to apply: R is only recorded.
  auto plain = NewViewer(labelledImage(5, 3, false));
  // With no tag there is nothing to turn, so R is set in the look while the size stays 5.
  press(*plain, toggled<&ViewOptions::oriented>);
  EXPECT_TRUE(plain->look().oriented);
  EXPECT_EQ(plain->imgW, 5);
}

// R and M go into the shell's savedOptions, which each newly opened image takes on; png_6.png is
// stored 5 wide and shows 7 wide once turned.
TEST(Orientation, RAndMAreKeysCarriedToTheNextImage) {
  const std::string a = fixture("orient/png_6.png"), b = fixture("colour/swap.png");
  test::ShellRig rig({a, b});
  rig.shell.setupImage(a);
  EXPECT_EQ(rig.shell.viewer->imgW, 5);
  rig.key("R");
  rig.key("M");
  EXPECT_EQ(rig.shell.viewer->imgW, 7);
  EXPECT_TRUE(rig.shell.savedOptions.oriented);
  EXPECT_TRUE(rig.shell.savedOptions.colourManaged);
  rig.key("N");
  EXPECT_TRUE(rig.shell.viewer->look().oriented);
  EXPECT_TRUE(rig.shell.viewer->look().colourManaged);
  EXPECT_NE(rig.shell.viewer->look().managed, nullptr);  // the swap profile converted at once
  rig.key("N");
  EXPECT_EQ(rig.shell.viewer->imgW, 7);  // turned again on opening
  rig.key("R");
  EXPECT_EQ(rig.shell.viewer->imgW, 5);
  EXPECT_FALSE(rig.shell.savedOptions.oriented);
}

// The stored-side text names where up lies and whether the image is mirrored; once applied every
// orientation reads "up is at the top".
TEST(Inspector, SaysTheOrientationAndWhichWayIsUp) {
  const std::pair<int, const char*> stored[] = {
      {1, "EXIF orientation 1: shown as stored, up is at the top"},
      {2, "EXIF orientation 2: shown as stored, up is at the top, mirrored"},
      {3, "EXIF orientation 3: shown as stored, up is at the bottom"},
      {4, "EXIF orientation 4: shown as stored, up is at the bottom, mirrored"},
      {5, "EXIF orientation 5: shown as stored, up is at the left, mirrored"},
      {6, "EXIF orientation 6: shown as stored, up is at the left"},
      {7, "EXIF orientation 7: shown as stored, up is at the right, mirrored"},
      {8, "EXIF orientation 8: shown as stored, up is at the right"},
  };
  for (auto [o, text] : stored) {
    EXPECT_EQ(orientationText(static_cast<uint8_t>(o), false), text);
    EXPECT_EQ(orientationText(static_cast<uint8_t>(o), true),
              "EXIF orientation " + std::to_string(o) + ": applied, up is at the top");
  }
  Image img = test::solidImage(4, 2, {1, 2, 3, 255});
  img.meta.exifOrientation = 6;
  auto g = NewViewer(std::move(img), {"jpeg"});
  // The orientation follows the format, size and pixel type; after R the size reads 2x4.
  EXPECT_EQ(inspectorLine(*g)->image,
            "jpeg 4x2 RGBA 8-bit integer, EXIF orientation 6: shown as stored, up is at the left");
  press(*g, toggled<&ViewOptions::oriented>);
  EXPECT_EQ(inspectorLine(*g)->image, "jpeg 2x4 RGBA 8-bit integer, EXIF orientation 6: applied, up is at the top");
  // No tag: nothing said.
  auto plain = NewViewer(test::solidImage(4, 2, {1, 2, 3, 255}));
  // A fresh solid image carries no orientation, and then the line never mentions EXIF.
  EXPECT_EQ(inspectorLine(*plain)->image.find("EXIF"), std::string::npos);
}

}  // namespace
}  // namespace glimm
