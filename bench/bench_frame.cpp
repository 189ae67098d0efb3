// Frame cost, literal per-pixel formulas against the view's fast frames, for
// a 1080x684 frame of a 6000x4000 image at 1/4x, 1x, 2x and 2048x; and the
// optional modes (values on pixels, checkerboard) at 64x, and the difference
// from a reference at 1/4x, 1x and 2x, each beside the plain frame of the
// same view, as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "support/render_reference.h"
#include "viewer/glimmer.h"
#include "viewer/render.h"

namespace glimm {
namespace {

constexpr int64_t frameW = 1080, frameH = 684;

// One shared viewer over a 6000x4000 image of varied pixels.
Glimmer& bigViewer() {
  static std::shared_ptr<Glimmer> g = [] {
    Image img;
    if (allocateImage(img, 6000, 4000)) std::abort();
    uint64_t s = 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i < img.pixels.size(); i += 8) {
      s ^= s << 13, s ^= s >> 7, s ^= s << 17;
      std::memcpy(img.pixels.data() + i, &s, 8);
    }
    return NewViewer(std::move(img));
  }();
  return *g;
}

// Args: zoom index, smooth (0 or 1).
void setView(Glimmer& g, const benchmark::State& st) {
  g.zoomIdx = st.range(0);
  g.smooth = st.range(1) != 0;
  // The image's middle in the middle of the frame, so the whole frame is sampled.
  const double zoom = zoomLevels[static_cast<size_t>(g.zoomIdx)];
  g.panX = -(static_cast<double>(g.imgW) * zoom - frameW) / 2;
  g.panY = -(static_cast<double>(g.imgH) * zoom - frameH) / 2;
}

void BM_Literal(benchmark::State& st) {
  Glimmer& g = bigViewer();
  setView(g, st);
  for (auto _ : st) {
    Image f =
        referenceFrame(g.nrgba(), zoomLevels[static_cast<size_t>(g.zoomIdx)], g.panX, g.panY, g.smooth, frameW, frameH);
    benchmark::DoNotOptimize(f.pixels.data());
  }
}

void BM_Fast(benchmark::State& st) {
  Glimmer& g = bigViewer();
  setView(g, st);
  for (auto _ : st) {
    Image f = g.generateImage(frameW, frameH);
    benchmark::DoNotOptimize(f.pixels.data());
  }
}

// A fresh frame buffer filled once, while the toolkit still holds the
// previous frame: what allocation and first touch cost.
void BM_FrameAllocation(benchmark::State& st) {
  Image shown;
  for (auto _ : st) {
    Image f = newFrame(frameW, frameH);
    std::memset(f.pixels.data(), 40, frameW * frameH * 4);
    benchmark::DoNotOptimize(f.pixels.data());
    shown = std::move(f);
  }
}
BENCHMARK(BM_FrameAllocation)->Unit(benchmark::kMillisecond);

// A 1024x1024 image of varied 16-bit RGBA samples (its raster their high bytes).
Glimmer& deepViewer() {
  static std::shared_ptr<Glimmer> g = [] {
    Image img;
    if (allocateImage(img, 1024, 1024) || allocateSamples(img, {4, 16, SampleType::U16})) std::abort();
    uint64_t s = 0x2545F4914F6CDD1Du;
    for (size_t i = 0; i < img.samples.data.size(); i += 8) {
      s ^= s << 13, s ^= s >> 7, s ^= s << 17;
      std::memcpy(img.samples.data.data() + i, &s, 8);
    }
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels.data()[i] = img.samples.data.data()[i * 2 + 1];
    return NewViewer(std::move(img));
  }();
  return *g;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Args: 16-bit (0 or 1), values, checks. Each iteration makes the plain frame
// and the frame with the modes of the same view, so the counters hold both
// times per frame and their ratio.
void BM_Modes(benchmark::State& st) {
  Glimmer& g = st.range(0) ? deepViewer() : bigViewer();
  g.zoomIdx = 8;  // 64x
  g.smooth = false;
  g.panX = -(static_cast<double>(g.imgW) * 64 - frameW) / 2 - 17;
  g.panY = -(static_cast<double>(g.imgH) * 64 - frameH) / 2 - 5;
  double plainMs = 0, modesMs = 0;
  const ViewOptions plainOptions = g.Options();
  ViewOptions modes = plainOptions;
  modes.values = st.range(1) != 0;
  modes.checks = st.range(2) != 0;
  for (auto _ : st) {
    g.SetOptions(plainOptions);
    auto t0 = std::chrono::steady_clock::now();
    Image plain = g.generateImage(frameW, frameH);
    plainMs += msSince(t0);
    benchmark::DoNotOptimize(plain.pixels.data());
    g.SetOptions(modes);
    t0 = std::chrono::steady_clock::now();
    Image f = g.generateImage(frameW, frameH);
    modesMs += msSince(t0);
    benchmark::DoNotOptimize(f.pixels.data());
  }
  g.SetOptions(plainOptions);
  const auto n = static_cast<double>(st.iterations());
  st.counters["plain_ms"] = plainMs / n;
  st.counters["modes_ms"] = modesMs / n;
  st.counters["ratio"] = modesMs / plainMs;
}
BENCHMARK(BM_Modes)
    ->ArgNames({"deep", "values", "checks"})
    ->Args({0, 1, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 1, 0})
    ->Unit(benchmark::kMillisecond);

// A second 6000x4000 image: the big one with every 97th byte one higher.
Glimmer& bigReference() {
  static std::shared_ptr<Glimmer> g = [] {
    const Image& src = bigViewer().nrgba();
    Image img;
    if (allocateImage(img, src.width, src.height)) std::abort();
    std::memcpy(img.pixels.data(), src.pixels.data(), src.pixels.size());
    for (size_t i = 0; i < img.pixels.size(); i += 97) ++img.pixels.data()[i];
    return NewViewer(std::move(img));
  }();
  return *g;
}

// Args: zoom index, signed (0 or 1). The plain frame and the difference frame
// of the same view, as in BM_Modes.
void BM_Difference(benchmark::State& st) {
  Glimmer& g = bigViewer();
  setView(g, st);
  g.smooth = false;
  g.SetReference(bigReference().picture());
  ViewOptions plainOptions = g.Options(), diff = plainOptions;
  diff.difference = st.range(1) ? DiffMode::Signed : DiffMode::Absolute;
  double plainMs = 0, diffMs = 0;
  for (auto _ : st) {
    g.SetOptions(plainOptions);
    auto t0 = std::chrono::steady_clock::now();
    Image plain = g.generateImage(frameW, frameH);
    plainMs += msSince(t0);
    benchmark::DoNotOptimize(plain.pixels.data());
    g.SetOptions(diff);  // the pair's metrics are worked out once, at the first
    t0 = std::chrono::steady_clock::now();
    Image f = g.generateImage(frameW, frameH);
    diffMs += msSince(t0);
    benchmark::DoNotOptimize(f.pixels.data());
  }
  g.SetReference(nullptr);
  const auto n = static_cast<double>(st.iterations());
  st.counters["plain_ms"] = plainMs / n;
  st.counters["difference_ms"] = diffMs / n;
  st.counters["ratio"] = diffMs / plainMs;
}
BENCHMARK(BM_Difference)
    ->ArgNames({"zoomIdx", "signed"})
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({3, 0})
    ->Unit(benchmark::kMillisecond);

void zooms(benchmark::internal::Benchmark* b) {
  b->ArgNames({"zoomIdx", "smooth"});
  for (int smooth : {0, 1})
    for (int idx : {0, 2, 3, 13}) b->Args({idx, smooth});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Literal)->Apply(zooms);
BENCHMARK(BM_Fast)->Apply(zooms);

}  // namespace
}  // namespace glimm

BENCHMARK_MAIN();
