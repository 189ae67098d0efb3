// What the region's figures cost: every figure and histogram of a 6000x4000
// (24 MP) 8-bit RGB image, against one pass over the same raster on the
// same cores that only sums each channel, measured in the same run. Goals:
// at most 60 ms and 1.2x that pass. Then what a drag over a 2000x2000 (4 MP)
// region costs each step (the figures and a frame with the panel and the
// outline): at most 33 ms for 30 steps a second. 16-bit and float images are
// shown beside.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bands.h"
#include "timing.h"
#include "viewer/glimmer.h"
#include "viewer/panel.h"
#include "viewer/region_stats.h"
#include "xorshift.h"

namespace glimm {
namespace {

constexpr int64_t kW = 6000, kH = 4000;

// A smooth gradient with noise, as a photograph's codes spread.
Image photo(SampleFormat f) {
  Image a;
  if (allocateImage(a, kW, kH)) std::abort();
  uint64_t s = 0x9E3779B97F4A7C15u;
  for (int64_t y = 0; y < kH; ++y)
    for (int64_t x = 0; x < kW; ++x) {
      uint8_t* p = a.row(y) + x * 4;
      const uint64_t r = xorshift(s);
      p[0] = static_cast<uint8_t>((x + y) / 40 + (r & 7));
      p[1] = static_cast<uint8_t>(x / 30 + (r >> 8 & 7));
      p[2] = static_cast<uint8_t>(y / 20 + (r >> 16 & 7));
      p[3] = 255;
    }
  a.samples.format = f;
  if (f.type == SampleType::U8) return a;
  if (allocateSamples(a, f)) std::abort();
  for (int64_t i = 0; i < kW * kH; ++i)
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = a.pixels.data()[i * 4 + c];
      if (f.type == SampleType::U16) {
        reinterpret_cast<uint16_t*>(a.samples.data.data())[i * 3 + c] = static_cast<uint16_t>(v * 257 + (i & 3));
      } else {
        reinterpret_cast<float*>(a.samples.data.data())[i * 3 + c] = static_cast<float>(v) / 255.0f;
      }
    }
  return a;
}

// One pass on the same bands that sums R, G and B: all a mean needs.
uint64_t sumsOnly(const Image& img) {
  const int bands = bandCount(img.height, 64);
  std::vector<uint64_t> sums(static_cast<size_t>(bands) * 3);
  runBands(bands, [&](int b) {
    uint64_t s0 = 0, s1 = 0, s2 = 0;
    for (int64_t y = bandStart(img.height, b, bands); y < bandStart(img.height, b + 1, bands); ++y) {
      const uint8_t* p = img.row(y);
      for (int64_t x = 0; x < img.width; ++x, p += 4) s0 += p[0], s1 += p[1], s2 += p[2];
    }
    sums[static_cast<size_t>(b) * 3] = s0, sums[static_cast<size_t>(b) * 3 + 1] = s1,
                                  sums[static_cast<size_t>(b) * 3 + 2] = s2;
  });
  uint64_t all = 0;
  for (uint64_t s : sums) all += s;
  return all;
}

void row(const char* what, double ms, const char* ref, double refMs, const char* goal) {
  std::printf("%-40s %9.2f  %-22s %9.2f  %6.2f  %s\n", what, ms, ref, refMs, ms / refMs, goal);
}

int run() {
  std::printf("%-40s %9s  %-22s %9s  %6s  %s\n", "measured", "ms", "reference", "ms", "ratio", "goal");
  const Image rgb = photo({3, 8, SampleType::U8});
  uint64_t sink = 0;
  const double plain = medianMs(9, [&] { sink += sumsOnly(rgb); });
  std::vector<ChannelStats> st;
  const Rect whole{0, 0, kW, kH}, drag{1000, 1000, 2000, 2000};
  const double all8 = medianMs(9, [&] { st = regionStats(rgb, whole, Channel::Colour); });
  row("figures, 24 MP 8-bit RGB", all8, "sums-only pass", plain, "<= 1.2, <= 60 ms");
  std::printf("  R mean %.6f sd %.6f median %g\n", st[0].mean, st[0].sd, st[0].median);
  const double region8 = medianMs(9, [&] { st = regionStats(rgb, drag, Channel::Colour); });
  row("figures, 4 MP region of it", region8, "sums-only pass", plain, "");

  // A drag step: the region moves by a pixel, the figures and the frame follow.
  Glimmer g(makePicture(photo({3, 8, SampleType::U8})));
  g.SetOptions([&] {
    ViewOptions o;
    o.panel = PanelMode::Linear;
    return o;
  }());
  int64_t step = 0;
  const double dragStep = medianMs(15, [&] {
    ++step;
    g.SetRegion(Rect{1000 + step % 2, 1000, 2000, 2000});
    const Image frame = g.generateImage(1920, 1080);
    sink += frame.pixels.data()[0];
  });
  row("drag step over 4 MP, 1920x1080 frame", dragStep, "sums-only pass", plain, "<= 33 ms (30 a second)");

  const Image deep = photo({3, 16, SampleType::U16});
  const double all16 = medianMs(5, [&] { st = regionStats(deep, whole, Channel::Colour); });
  row("figures, 24 MP 16-bit RGB", all16, "sums-only pass", plain, "none");
  const Image floats = photo({3, 32, SampleType::F32});
  const double allF = medianMs(3, [&] { st = regionStats(floats, whole, Channel::Colour); });
  row("figures, 24 MP float RGB", allF, "sums-only pass", plain, "none");
  return sink == 1 ? 1 : 0;
}

}  // namespace
}  // namespace glimm

int main() { return glimm::run(); }
