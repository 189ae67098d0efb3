// Every image of a file that holds several: animation frames composited as
// their format says (against ImageMagick for GIF and libwebp's animation
// decoder for WebP), whether built from the frame before or from the start;
// TIFF pages and icon entries; counts, delays and numbers past the end.
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::fixture;
using test::pixelsEqual;
using test::readFile;

LoadResult frameOf(const std::vector<uint8_t>& d, int64_t index, FrameQuery& q, const Image* before = nullptr) {
  q = FrameQuery();
  q.index = index;
  q.before = before;
  return decodeFrame(d.data(), d.size(), q);
}

::testing::AssertionResult sameImage(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "sizes differ";
  for (int64_t y = 0; y < a.height; ++y) {
    if (std::memcmp(a.row(y), b.row(y), a.stride()) != 0) {
      for (int64_t x = 0; x < a.width; ++x) {
        const uint8_t *p = a.row(y) + x * 4, *q = b.row(y) + x * 4;
        if (std::memcmp(p, q, 4) != 0)
          return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): " << int{p[0]} << " "
                                               << int{p[1]} << " " << int{p[2]} << " " << int{p[3]} << " against "
                                               << int{q[0]} << " " << int{q[1]} << " " << int{q[2]} << " " << int{q[3]};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Every frame of d, 20 x 18, equals the raw RGBA file want[k] and lasts
// delays[k], decoded from the start and from the frame before.
void expectFrames(const std::vector<uint8_t>& d, const std::vector<std::string>& want,
                  const std::vector<int64_t>& delays) {
  Image before;
  const auto n = static_cast<int64_t>(want.size());
  for (int64_t k = 0; k < n; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    FrameQuery q;
    LoadResult fresh = frameOf(d, k, q);
    ASSERT_FALSE(fresh.err) << fresh.err.text();
    EXPECT_EQ(q.count, n);
    EXPECT_EQ(q.delayMs, delays[static_cast<size_t>(k)]);
    EXPECT_TRUE(pixelsEqual(fresh.image, 20, 18, want[static_cast<size_t>(k)]));
    if (k > 0) {
      LoadResult next = frameOf(d, k, q, &before);
      ASSERT_FALSE(next.err) << next.err.text();
      EXPECT_TRUE(pixelsEqual(next.image, 20, 18, want[static_cast<size_t>(k)])) << "from the frame before";
    }
    before = std::move(fresh.image);
  }
}

// Disposal none, background and previous, transparency and offsets: each
// frame as `convert -coalesce` gives it, decoded from the start and from
// the frame before.
TEST(Frames, GifFramesAreCoalesced) {
  const std::vector<uint8_t> d = readFile(fixture("frames/frames.gif"));
  std::vector<std::string> want;
  for (int k = 0; k < 5; ++k) want.push_back(fixture("frames/frames.gif." + std::to_string(k) + ".rgba"));
  expectFrames(d, want, {100, 200, 0, 500, 70});
  // A plain load is frame 0.
  LoadResult plain = decodeImage(d.data(), d.size());
  ASSERT_FALSE(plain.err);
  EXPECT_TRUE(pixelsEqual(plain.image, 20, 18, fixture("frames/frames.gif.0.rgba")));
}

// A JPEG XL animation made by cjxl from frames.gif (its zero-delay frame
// becomes a layer of the next), each shown frame as djxl gives it; and a
// lossless AVIF sequence of the GIF's coalesced frames, which it must give
// back. Decoded from the start and from the frame before, with durations.
TEST(Frames, JxlAnimationAndAvifSequence) {
  struct Case {
    const char* file;
    std::vector<std::string> want;  // each frame's pixels
    std::vector<int64_t> delays;
  };
  auto gif = [](int k) { return fixture("frames/frames.gif." + std::to_string(k) + ".rgba"); };
  auto jxl = [](int k) { return fixture("frames/anim.jxl." + std::to_string(k) + ".rgba"); };
  const Case cases[] = {
      {"frames/anim.jxl", {jxl(0), jxl(1), jxl(2), jxl(3)}, {100, 200, 500, 70}},
      {"frames/seq.avif", {gif(0), gif(1), gif(2), gif(3), gif(4)}, {100, 100, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> d = readFile(fixture(c.file));
    ASSERT_FALSE(d.empty());
    expectFrames(d, c.want, c.delays);
  }
}

struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Sub-rectangles, blending, disposal to background and key frames, lossy
// and lossless: each frame as libwebp's animation decoder gives it, decoded
// from the start and from the frame before, with its duration.
TEST(Frames, WebpFramesAreTheAnimationDecoders) {
  for (const char* name : {"frames.webp", "mixed.webp", "blend.webp"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> d = readFile(fixture(std::string("frames/") + name));
    WebPAnimDecoderOptions opts;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&opts));
    opts.color_mode = MODE_RGBA;
    WebPData data = {d.data(), d.size()};
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> anim(WebPAnimDecoderNew(&data, &opts));
    ASSERT_TRUE(anim);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(anim.get(), &info));
    Image before;
    int previous = 0;
    for (int64_t k = 0; WebPAnimDecoderHasMoreFrames(anim.get()); ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      uint8_t* want;
      int timestamp;
      ASSERT_TRUE(WebPAnimDecoderGetNext(anim.get(), &want, &timestamp));
      Image expected;
      ASSERT_FALSE(allocateImage(expected, info.canvas_width, info.canvas_height));
      std::memcpy(expected.pixels.data(), want, expected.pixels.size());
      FrameQuery q;
      LoadResult fresh = frameOf(d, k, q);
      ASSERT_FALSE(fresh.err) << fresh.err.text();
      EXPECT_EQ(q.count, info.frame_count);
      EXPECT_EQ(q.delayMs, timestamp - previous);
      EXPECT_TRUE(sameImage(fresh.image, expected));
      if (k > 0) {
        LoadResult next = frameOf(d, k, q, &before);
        ASSERT_FALSE(next.err) << next.err.text();
        EXPECT_TRUE(sameImage(next.image, expected)) << "from the frame before";
      }
      before = std::move(fresh.image);
      previous = timestamp;
    }
  }
}

// Pages and entries in file order, each at its own size; every format's
// frame count, and a number past the end refused with it.
TEST(Frames, PagesEntriesAndCounts) {
  struct Case {
    const char* file;
    int64_t count;
    std::vector<std::pair<int64_t, int64_t>> sizes;  // of the first frames
  };
  const Case cases[] = {
      {"frames/pages.tif", 3, {{20, 18}, {7, 5}, {3, 9}}},
      {"frames/entries.ico", 2, {{7, 5}, {3, 9}}},
      {"frames/frames.gif", 5, {{20, 18}}},
      {"frames/blend.webp", 5, {{20, 18}}},
      {"codecs/lossy.webp", 1, {{23, 17}}},
      {"codecs/source_rgb.png", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> d = readFile(fixture(c.file));
    ASSERT_FALSE(d.empty());
    for (size_t k = 0; k < c.sizes.size(); ++k) {
      FrameQuery q;
      LoadResult r = frameOf(d, static_cast<int64_t>(k), q);
      ASSERT_FALSE(r.err) << r.err.text();
      EXPECT_EQ(q.count, c.count);
      EXPECT_EQ(r.image.width, c.sizes[k].first);
      EXPECT_EQ(r.image.height, c.sizes[k].second);
    }
    FrameQuery q;
    LoadResult past = frameOf(d, c.count, q);
    ASSERT_TRUE(past.err);
    EXPECT_NE(past.err.text().find("no frame " + std::to_string(c.count + 1)), std::string::npos) << past.err.text();
  }
}

// Pages keep their own pixels: each is one colour of its own.
TEST(Frames, TiffPagesAndIconEntriesHoldTheirOwnPixels) {
  const std::vector<uint8_t> tif = readFile(fixture("frames/pages.tif"));
  const uint8_t colours[3][3] = {{0, 40, 200}, {90, 41, 150}, {180, 42, 100}};
  for (int64_t k = 0; k < 3; ++k) {
    FrameQuery q;
    LoadResult r = frameOf(tif, k, q);
    ASSERT_FALSE(r.err) << r.err.text();
    const uint8_t* px = r.image.row(r.image.height - 1) + (r.image.width - 1) * 4;
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{colours[k][0], colours[k][1], colours[k][2]}))
        << "page " << k;
  }
  const std::vector<uint8_t> ico = readFile(fixture("frames/entries.ico"));
  for (int64_t k = 0; k < 2; ++k) {
    FrameQuery q;
    LoadResult r = frameOf(ico, k, q);
    ASSERT_FALSE(r.err) << r.err.text();
    const uint8_t* px = r.image.row(0);
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}),
              (std::vector<int>{colours[k + 1][0], colours[k + 1][1], colours[k + 1][2], 255}))
        << "entry " << k;
  }
}

}  // namespace
}  // namespace glimm
