#pragma once
// Helpers for the image-view tests: images with chosen or seeded random
// pixels, and a view of the renderer's raster to see refresh requests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/image.h"
#include "support/render_reference.h"
#include "viewer/glimmer.h"
#include "viewer/render.h"
#include "viewer/steps.h"

namespace glimm::test {

inline Image solidImage(int64_t w, int64_t h, Rgba c) {
  Image img;
  EXPECT_FALSE(allocateImage(img, w, h));
  for (int64_t i = 0; i < w * h; ++i) {
    uint8_t* p = img.pixels.data() + i * 4;
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  return img;
}

// img described as holding `f` (its raster unchanged): for 8-bit layouts
// other than RGBA.
inline Image withFormat(Image img, SampleFormat f) {
  img.samples.format = f;
  return img;
}

// A 2 x 1 image of format f whose pixel (1, 0) holds `values` (little-endian
// samples as stored, or raster bytes for 8-bit formats); pixel (0, 0) is zero.
template <typename T>
Image deepImage(SampleFormat f, std::vector<T> values, Rgba raster = {0, 0, 0, 255}) {
  Image img = solidImage(2, 1, raster);
  EXPECT_FALSE(allocateSamples(img, f));
  if (img.samples.stored()) {
    std::memset(img.samples.data.data(), 0, img.samples.data.size());
    std::memcpy(img.samples.data.data() + f.channels * sizeof(T), values.data(), values.size() * sizeof(T));
  }
  return img;
}

// One plane sample, by its place in the plane.
using Sample = std::function<int(int64_t x, int64_t y)>;

// An RGB image whose Y'CbCr planes, Y w x h, hold y, cb and cr; its raster
// is grey 128.
inline Image withPlanes(int64_t w, int64_t h, uint8_t bits, uint8_t shift, const Sample& y, const Sample& cb,
                        const Sample& cr) {
  Image img = withFormat(solidImage(w, h, {128, 128, 128, 255}), {3, 8, SampleType::U8});
  EXPECT_FALSE(allocatePlanes(img, bits, shift, shift, false));
  auto fill = [bits](Plane& p, const Sample& v) {
    for (int64_t j = 0; j < p.height; ++j)
      for (int64_t i = 0; i < p.width; ++i) {
        const size_t at = static_cast<size_t>(j * p.width + i);
        if (bits > 8) {
          const auto s = static_cast<uint16_t>(v(i, j));
          std::memcpy(p.data.data() + at * 2, &s, 2);
        } else {
          p.data.data()[at] = static_cast<uint8_t>(v(i, j));
        }
      }
  };
  fill(img.planes.y, y);
  fill(img.planes.cb, cb);
  fill(img.planes.cr, cr);
  return img;
}

// Every byte random; `opaque` keeps alpha at 255.
inline Image randomImage(int64_t w, int64_t h, uint32_t seed, bool opaque = false) {
  Image img;
  EXPECT_FALSE(allocateImage(img, w, h));
  std::mt19937 rng(seed);
  for (int64_t i = 0; i < w * h * 4; ++i) {
    img.pixels.data()[i] = static_cast<uint8_t>(rng());
    if (opaque && i % 4 == 3) img.pixels.data()[i] = 255;
  }
  return img;
}

inline void setPixel(Image& img, int64_t x, int64_t y, Rgba c) {
  uint8_t* p = img.row(y) + x * 4;
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

inline Rgba pixelAt(const Image& b, int64_t x, int64_t y) {
  const uint8_t* p = b.pixels.data() + (y * b.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// One press of a mode's key: the step's options, when they differ.
inline void press(Glimmer& g, OptionStep step) {
  const ViewOptions o = step(g);
  if (o != g.Options()) g.SetOptions(o);
}

// Sets one of the view's options, as the shell hands them to a new view.
template <typename T, typename V>
void setOption(Glimmer& g, T ViewOptions::*field, V v) {
  ViewOptions o = g.Options();
  o.*field = static_cast<T>(v);
  g.SetOptions(o);
}

inline tk::Raster& rasterOf(Glimmer& g) { return static_cast<glimmerRenderer*>(g.renderer())->raster(); }

// Lets the toolkit draw a w x h frame, as it does after a refresh, so that the
// record holds that frame's size and centring and no refresh is pending.
inline void drawFrameOf(Glimmer& g, int64_t w, int64_t h) { rasterOf(g).update(w, h); }

// Collects every status line sent.
struct Lines {
  std::vector<std::string> got;
  void attach(Glimmer& g) {
    g.SetStatusCallback([this](const std::string& s) { got.push_back(s); });
    got.clear();
  }
};

}  // namespace glimm::test
