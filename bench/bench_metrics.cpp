// What comparing two 6000x4000 images costs (every figure: PSNR, max diff,
// differing pixels, SSIM), against a plain single-thread loop summing the
// squared differences of the two 8-bit rasters' bytes, measured in the same
// run. Goal for two 8-bit RGB images: at most 0.6x that loop, and 150 ms.
// 16-bit RGB images, read through the general sample path, are shown beside.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "timing.h"
#include "viewer/metrics.h"
#include "xorshift.h"

namespace glimm {
namespace {

constexpr int64_t kW = 6000, kH = 4000;

// A smooth gradient with noise, and its copy with one pixel in 16 off by a
// little, as a re-encoded photograph would be.
std::pair<Image, Image> rgbPair(SampleFormat f) {
  Image a, b;
  if (allocateImage(a, kW, kH) || allocateImage(b, kW, kH)) std::abort();
  uint64_t s = 0x9E3779B97F4A7C15u;
  for (int64_t y = 0; y < kH; ++y)
    for (int64_t x = 0; x < kW; ++x) {
      uint8_t* p = a.row(y) + x * 4;
      uint8_t* q = b.row(y) + x * 4;
      const uint64_t r = xorshift(s);
      p[0] = static_cast<uint8_t>((x + y) / 40 + (r & 7));
      p[1] = static_cast<uint8_t>(x / 30 + (r >> 8 & 7));
      p[2] = static_cast<uint8_t>(y / 20 + (r >> 16 & 7));
      p[3] = 255;
      std::memcpy(q, p, 4);
      if ((r >> 24 & 15) == 0) q[r >> 28 & 1] = static_cast<uint8_t>(q[r >> 28 & 1] + 1 + (r >> 32 & 3));
    }
  a.samples.format = b.samples.format = f;
  if (f.bits > 8) {
    for (Image* img : {&a, &b}) {
      if (allocateSamples(*img, f)) std::abort();
      auto* out = reinterpret_cast<uint16_t*>(img->samples.data.data());
      for (int64_t i = 0; i < kW * kH; ++i)
        for (int c = 0; c < 3; ++c) out[i * 3 + c] = static_cast<uint16_t>(img->pixels.data()[i * 4 + c] * 257);
    }
  }
  return {std::move(a), std::move(b)};
}

void row(const char* what, double ms, const char* ref, double refMs, const char* goal) {
  std::printf("%-34s %9.2f  %-26s %9.2f  %6.2f  %s\n", what, ms, ref, refMs, ms / refMs, goal);
}

int run() {
  std::printf("%-34s %9s  %-26s %9s  %6s  %s\n", "measured", "ms", "reference", "ms", "ratio", "goal");
  const auto [a, b] = rgbPair({3, 8, SampleType::U8});
  uint64_t sink = 0;
  const double plain = medianMs(7, [&] {
    uint64_t sum = 0;
    const uint8_t* p = a.pixels.data();
    const uint8_t* q = b.pixels.data();
    for (size_t i = 0; i < a.pixels.size(); ++i) {
      const int d = p[i] - q[i];
      sum += static_cast<uint64_t>(d * d);
    }
    sink += sum;
  });
  Metrics m;
  const double rgb8 = medianMs(7, [&] { m = compareImages(a, b, false); });
  row("metrics, 8-bit RGB", rgb8, "squared differences loop", plain, "<= 0.6, <= 150 ms");
  std::printf("  %s\n", metricsText(m).c_str());

  const auto [c, d] = rgbPair({3, 16, SampleType::U16});
  const double rgb16 = medianMs(3, [&] { m = compareImages(c, d, false); });
  row("metrics, 16-bit RGB", rgb16, "squared differences loop", plain, "none (general path)");
  std::printf("  %s\n", metricsText(m).c_str());
  return sink == 1 ? 1 : 0;
}

}  // namespace
}  // namespace glimm

int main() { return glimm::run(); }
